#pragma once

#include "loop/BackgroundJob.h"
#include "net/HttpClient.h"
#include "download/PackageSource.h"
#include "download/ResumeRule.h"

#include <QByteArray>
#include <QFile>

class Minisign;
class Scheduler;

// Streams the package into a partial file beside the target, written as it arrives and hashed on a
// thread of its own that reads it back from the page cache, so the window keeps answering, memory
// stays flat whatever the package's size and receiving never waits for the hash. The partial file keeps its fixed
// name with a record of what it belongs to, so that a cut transfer, a quit or a killed updater is
// continued by the next download of the same package instead of starting again from byte 0. The
// package replaces the target only once the signature over all of it checks out.
class PackageDownload : public PackageSource
{
public:
    PackageDownload(Scheduler &scheduler, HttpClient &client, QByteArray trustedKey);

    void fetch(const QString &url, const QString &signature, const QString &version, const QString &targetPath,
               Done done, Progress progress) override;

    // The whole fetch on the calling thread; progress is called from it as bytes arrive. Sets
    // lastError() on failure. version: the one on offer, which the signature must not contradict.
    bool fetchHere(const QString &url, const QString &signature, const QString &version, const QString &targetPath,
                   const HttpClient::CancelFlag *cancelled = nullptr, const Progress &progress = {});

    // Why the last fetch failed; empty after a success. Main thread, once done has run.
    QString lastError() const { return m_lastError; }
    // The status line's text when the package was refused as not the one on offer; else empty.
    QString refusal() const { return m_refusal; }

    // The partial file and its record, beside the target.
    static QString partialPath(const QString &targetPath);
    static QString recordPath(const QString &targetPath);

private:
    enum class Outcome { Received, Failed, AskWhole };
    Outcome transfer(const QByteArray &url, const ResumeRule::Plan &plan, const QString &targetPath,
                     Minisign &verifier, const HttpClient::CancelFlag *cancelled, const Progress &progress);
    bool fail(const QString &why, const QString &refusal = QString());

    HttpClient &m_client;
    QByteArray m_trustedKey;
    QString m_lastError;
    QString m_refusal;
    BackgroundJob m_job;
};
