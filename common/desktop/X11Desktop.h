#pragma once

#include "desktop/Desktop.h"

#include <QString>

typedef struct _XDisplay Display;
class X11ErrorTrap;

// The desktop over Xlib, on a connection of its own. Without a display it finds nothing and posts
// nothing. Main thread only: the walk swaps the process-wide X error handler while it runs.
class X11Desktop : public Desktop
{
public:
    X11Desktop();
    ~X11Desktop() override;

    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    WindowId findWindowByTitle(const QString &text) override;
    void postQuitRequest(WindowId window) override;
    // Asks the window manager to bring the window to the front and give it the focus (restoring it
    // when minimised), as a task bar does; without a window manager the window is only raised.
    void activate(WindowId window);

    // The client message type of the quit request; the receiving side filters on it.
    static const char *quitRequestAtomName();

private:
    // Each asks the trap whether its requests failed: windows may vanish while we look at them.
    bool matches(X11ErrorTrap &trap, WindowId window, const QString &text, const QString &ownFolder);
    QString title(X11ErrorTrap &trap, WindowId window);
    QString programFolderOf(X11ErrorTrap &trap, WindowId window);
    void clientWindows(X11ErrorTrap &trap, WindowId window, int depth, QList<WindowId> *found);
    bool hasWmState(X11ErrorTrap &trap, WindowId window);

    Display *m_display = nullptr;
    unsigned long m_netWmName = 0;
    unsigned long m_utf8String = 0;
    unsigned long m_netWmPid = 0;
    unsigned long m_wmState = 0;
    unsigned long m_quitRequest = 0;
    unsigned long m_netActiveWindow = 0;
};
