#pragma once

#include "PackageSource.h"

#include <QByteArray>

class HttpClient;

// Streams the package into a temporary file beside the target while hashing it, so memory stays flat
// whatever its size, and renames it over the target only once the signature checks out.
class PackageDownload : public PackageSource
{
public:
    PackageDownload(HttpClient &client, QByteArray trustedKey);

    bool fetch(const QString &url, const QString &signature, const QString &targetPath) override;

    // Why the last fetch failed; empty after a success.
    QString lastError() const { return m_lastError; }

private:
    bool fail(const QString &why);

    HttpClient &m_client;
    QByteArray m_trustedKey;
    QString m_lastError;
};
