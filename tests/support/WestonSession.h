#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <sys/types.h>

// A private Wayland session for one test: Debian's weston with its headless back end and XWayland, on
// a socket and runtime folder of its own. While it lives this process and its children see a Wayland
// session (WAYLAND_DISPLAY, XDG_RUNTIME_DIR, XDG_SESSION_TYPE=wayland, no QT_QPA_PLATFORM) with
// XWayland's display in DISPLAY; destroyed, it stops weston and puts the environment back.
class WestonSession
{
public:
    explicit WestonSession(int width = 1280, int height = 1024);
    ~WestonSession();

    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // XWayland's display, e.g. ":1".
    QString display() const { return m_display; }
    // weston's own log: why it did not start.
    QByteArray log() const;

private:
    void setVariable(const char *name, const QByteArray &value);

    pid_t m_weston = 0;
    QString m_runtimeDir;
    QString m_display;
    QMap<QByteArray, QByteArray> m_saved; // variables changed, with their earlier values
    QMap<QByteArray, bool> m_hadValue;
};
