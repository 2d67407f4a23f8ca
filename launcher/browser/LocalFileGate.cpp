#include "browser/LocalFileGate.h"

#include <QDir>

namespace {
// The loader page's address has a doubled separator; the engine may hand it back either way.
QString cleanLocalPath(const QUrl &url)
{
    return QDir::cleanPath(url.path(QUrl::FullyDecoded));
}
} // namespace

LocalFileGate::LocalFileGate(const QStringList &ownPageUrls)
{
    for (const QString &url : ownPageUrls) {
        const QString path = cleanLocalPath(QUrl(url));
        if (!url.isEmpty() && !path.isEmpty())
            m_pagePaths << path;
    }
}

bool LocalFileGate::allows(const QUrl &target, Frame frame) const
{
    if (target.scheme() != QLatin1String("file"))
        return true;
    return frame == Frame::Main && target.host().isEmpty() && m_pagePaths.contains(cleanLocalPath(target));
}
