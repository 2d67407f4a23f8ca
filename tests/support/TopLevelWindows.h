#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

typedef struct _XDisplay Display;

// The windows of the X display named by DISPLAY, read with a connection of the test's own: titles,
// state, and the close request a window manager sends. Window ids are X window ids (0: none).
class TopLevelWindows
{
public:
    using WindowId = unsigned long;

    TopLevelWindows();
    ~TopLevelWindows();

    TopLevelWindows(const TopLevelWindows &) = delete;
    TopLevelWindows &operator=(const TopLevelWindows &) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // _NET_WM_NAME, else WM_NAME; empty when the window has neither or is gone.
    QString title(WindowId window) const;
    // Every window, at any depth (below window-manager frames too), whose title is exactly text.
    QList<WindowId> windowsTitled(const QString &text) const;
    // A viewable window titled exactly text once one is on screen, looking every stepMs; 0 when none
    // came within timeoutMs.
    WindowId waitForViewable(const QString &text, int timeoutMs, int stepMs = 50) const;
    // The titles of every titled window: for failure messages.
    QStringList allTitles() const;
    bool isViewable(WindowId window) const;
    // Children of the root window that are mapped and viewable.
    int mappedTopLevelCount() const;
    // WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
    void sendDeleteWindow(WindowId window) const;
    // A left click at x, y of the window, sent to it as events (no input device is involved: under a
    // compositor without a seat, XWayland has no pointer to move).
    void sendClick(WindowId window, int x, int y) const;

    // The windows the window manager manages (_NET_CLIENT_LIST), oldest first.
    QList<WindowId> managedWindows() const;
    // _NET_WORKAREA of the current desktop; empty without a window manager.
    QRect workArea() const;
    // The window with its frame: its place on the root window grown by _NET_FRAME_EXTENTS; empty while
    // the window manager has not published the extents.
    QRect frameRect(WindowId window) const;
    // _NET_WM_STATE holds both _NET_WM_STATE_MAXIMIZED_HORZ and _NET_WM_STATE_MAXIMIZED_VERT.
    bool isMaximized(WindowId window) const;
    // Asks the window manager to maximize or restore the window, as its title bar button does.
    void requestMaximized(WindowId window, bool maximized) const;
    // _NET_WM_WINDOW_OPACITY on the 0-255 scale programs set it on; -1 while the window has none.
    int opacity(WindowId window) const;

private:
    QList<long> cardinals(WindowId window, const char *property, const char *type) const;
    void collect(WindowId window, const std::function<void(WindowId)> &visit) const;

    Display *m_display = nullptr;
};
