#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A PAC script run by pacparser. The library keeps one JavaScript context for the whole process, so
// calls take turns under one lock; and as some of its engines tie a context to the stack of the
// thread that made it, each call makes its own context on the calling thread and ends it.
namespace PacScript {
// FindProxyForURL(url, host) of script: its answer as written, or nothing (and why, in error) when
// the script does not evaluate or the call fails.
std::optional<QByteArray> findProxy(const QByteArray &script, const QByteArray &url, const QByteArray &host,
                                    QString *error);
} // namespace PacScript
