#pragma once

#include <QString>

#include <sys/types.h>

// A private X server for one test (and, when asked, openbox on it). Sets DISPLAY for this process and
// its children while it lives; stops everything it started when destroyed.
class XvfbServer
{
public:
    enum class WindowManager { None, Openbox };

    explicit XvfbServer(WindowManager wm = WindowManager::None, int width = 1280, int height = 1024);
    ~XvfbServer();

    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool isRunning() const { return m_display >= 0; }
    QString display() const { return QStringLiteral(":%1").arg(m_display); }

private:
    int m_display = -1;
    pid_t m_xvfb = 0;
    pid_t m_wm = 0;
    QString m_previousDisplay;
    bool m_hadDisplay = false;
};
