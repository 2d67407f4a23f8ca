#pragma once

#include <QByteArray>

// Which window system the programs' windows live in. The programs find each other's windows by title
// and pass the quit request over X11, and the updater places its offer with X11 hints, so on a
// Wayland session they run on XWayland where there is one.
class SessionPlatform
{
public:
    struct Environment
    {
        QByteArray qtPlatform;     // QT_QPA_PLATFORM
        QByteArray waylandDisplay; // WAYLAND_DISPLAY
        QByteArray sessionType;    // XDG_SESSION_TYPE
        QByteArray x11Display;     // DISPLAY
    };

    // The Qt platform to ask for: "xcb" on a Wayland session that has an X server to reach, unless the
    // user named a platform; empty to leave Qt's own choice.
    static QByteArray choose(const Environment &environment);

    // Applies choose() to this process's environment. Before the QApplication is made.
    static void selectBeforeApplication();

    // Whether this program's windows are X11 windows, so X11 calls on their ids are sound.
    static bool windowsAreX11();
};
