#pragma once

#include <QMargins>

#include <optional>

// What the updater asks of the X11 window manager before its window is mapped. Done over a connection
// of our own, so nothing interferes with Qt's. Off the xcb platform the window ids are not X11 windows:
// nothing is asked then, and a failed request never ends the program.
class X11WindowHints
{
public:
    using WindowId = unsigned long;

    // Keeps the window off the taskbar and the pager: it has no taskbar button of its own.
    static void skipTaskbar(WindowId window);

    // The frame the window manager will put around the window, asked for before mapping
    // (_NET_REQUEST_FRAME_EXTENTS). No margins when no window manager runs; empty when one runs but
    // does not answer within timeoutMs, or off X11.
    static std::optional<QMargins> requestFrameExtents(WindowId window, int timeoutMs);
};
