#pragma once

#include <QString>

// Where the update package comes from. The install sequence talks to this; PackageDownload is the real
// one, tests give their own.
class PackageSource
{
public:
    virtual ~PackageSource() = default;
    // Fetches url and verifies it against signature (base64 of a minisign signature file); only a
    // verified package is put at targetPath, replacing what was there. False on any failure, with
    // targetPath untouched.
    virtual bool fetch(const QString &url, const QString &signature, const QString &targetPath) = 0;
};
