/*
 * Picks Qt's platform from environment variables, and tells later which one Qt loaded.
 */
#include "desktop/SessionPlatform.h"

#include <QGuiApplication>

QByteArray SessionPlatform::choose(const Environment &environment)
{
    if (!environment.qtPlatform.isEmpty())
        return {};
    // Either sign is enough: WAYLAND_DISPLAY=wayland-0 with no session type and DISPLAY=:0 gives
    // "xcb".
    const bool wayland = !environment.waylandDisplay.isEmpty() || environment.sessionType == "wayland";
    if (!wayland || environment.x11Display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

void SessionPlatform::selectBeforeApplication()
{
    // Filled by position: keep the order of Environment's fields.
    const QByteArray platform = choose({qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                        qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY")});
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

bool SessionPlatform::windowsAreX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
