#pragma once

#include <QString>

#include <functional>

// Where the update package comes from. The install sequence talks to this; PackageDownload is the real
// one, tests give their own.
class PackageSource
{
public:
    // True: the package is verified and at the target path. False: the fetch failed, with the target
    // path untouched; refusal is then a line for the status line when the package was refused as not
    // the one on offer, else empty.
    using Done = std::function<void(bool verified, const QString &refusal)>;
    // Bytes received so far and the package's size (0 while it is not known).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    virtual ~PackageSource() = default;
    // Fetches url and verifies it against signature (base64 of a minisign signature file) and the
    // version on offer without holding up the main thread; progress and done run on the main thread.
    virtual void fetch(const QString &url, const QString &signature, const QString &version,
                       const QString &targetPath, Done done, Progress progress) = 0;
};
