#include "browser/LocalFileGate.h"

#include <QDir>

namespace {
// The loader page's address has a doubled separator; the engine may hand it back either way.
QString cleanLocalPath(const QUrl &url)
{
    return QDir::cleanPath(url.path(QUrl::FullyDecoded));
}
} // namespace

LocalFileGate::LocalFileGate(const QString &loaderPageUrl) : m_loaderPath(cleanLocalPath(QUrl(loaderPageUrl))) {}

bool LocalFileGate::allows(const QUrl &target, Frame frame) const
{
    if (target.scheme() != QLatin1String("file"))
        return true;
    return frame == Frame::Main && target.host().isEmpty() && !m_loaderPath.isEmpty() &&
           cleanLocalPath(target) == m_loaderPath;
}
