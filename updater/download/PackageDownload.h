#pragma once

#include "BackgroundJob.h"
#include "HttpClient.h"
#include "PackageSource.h"

#include <QByteArray>

class Scheduler;

// Streams the package into a temporary file beside the target while hashing it, on workers, so the
// window keeps answering and memory stays flat whatever its size; renames it over the target only once
// the signature checks out. Ending the program cancels the transfer and leaves no file behind.
class PackageDownload : public PackageSource
{
public:
    PackageDownload(Scheduler &scheduler, HttpClient &client, QByteArray trustedKey);

    void fetch(const QString &url, const QString &signature, const QString &targetPath, Done done,
               Progress progress) override;

    // The whole fetch on the calling thread; progress is called from it as bytes arrive. Sets
    // lastError() on failure.
    bool fetchHere(const QString &url, const QString &signature, const QString &targetPath,
                   const HttpClient::CancelFlag *cancelled = nullptr, const Progress &progress = {});

    // Why the last fetch failed; empty after a success. Main thread, once done has run.
    QString lastError() const { return m_lastError; }

private:
    bool fail(const QString &why);

    HttpClient &m_client;
    QByteArray m_trustedKey;
    QString m_lastError;
    BackgroundJob m_job;
};
