#include "window/FrameWatcher.h"
#include "Waiting.h"
#include "desktop/XcbAtom.h"
#include "XvfbApplication.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <xcb/xcb.h>

// Readable sizes in failure messages.
void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << "x" << size.height();
}

namespace {
// Publishes frame extents (left, right, top, bottom) on the window as a window manager does.
void publishFrameExtents(WId window, const std::array<uint32_t, 4> &extents)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const uint32_t atom = XcbAtom::intern(connection, "_NET_FRAME_EXTENTS");
    ASSERT_NE(atom, uint32_t(XCB_ATOM_NONE));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom, XCB_ATOM_CARDINAL,
                        32, 4, extents.data());
    xcb_flush(connection);
}
} // namespace

// openbox frames the window; afterwards the frame's extents change with no move or resize of the
// window, as when openbox restores a maximized window and adds its borders last.
TEST(FrameWatcher, FollowsFrameExtentsPublishedWithoutAMoveOrResize)
{
    XvfbApplication desktop(XvfbServer::WindowManager::Openbox, 1280, 1024);
    ASSERT_TRUE(desktop.isRunning());

    QWidget widget;
    widget.resize(400, 300);
    int changes = 0;
    FrameWatcher watcher(widget, [&] { ++changes; });
    widget.show();
    ASSERT_TRUE(processEventsUntil(5000, [&] { return changes > 0 && watcher.frameExtra() != QSize(0, 0); }))
        << "no frame came: the test shows nothing";
    const int framed = changes;
    const QSize frameOfTheManager = watcher.frameExtra();
    ASSERT_NE(frameOfTheManager, QSize(16, 41));

    ASSERT_NO_FATAL_FAILURE(publishFrameExtents(widget.winId(), {7, 9, 30, 11}));
    EXPECT_TRUE(processEventsUntil(5000, [&] { return changes > framed; })) << "the new frame was not told";
    EXPECT_EQ(watcher.frameExtra(), QSize(16, 41));
    // The widget measures the same frame, so outer sizes taken from it agree.
    EXPECT_EQ(widget.frameGeometry().size() - widget.geometry().size(), QSize(16, 41));
}
