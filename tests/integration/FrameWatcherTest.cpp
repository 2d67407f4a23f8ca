#include "FrameWatcher.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <xcb/xcb.h>

// Readable sizes in failure messages.
void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << "x" << size.height();
}

namespace {
// Runs the event loop until the condition holds or 5 s have passed.
bool settle(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

// Publishes frame extents (left, right, top, bottom) on the window as a window manager does.
void publishFrameExtents(WId window, const std::array<uint32_t, 4> &extents)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom->atom,
                        XCB_ATOM_CARDINAL, 32, 4, extents.data());
    xcb_flush(connection);
    free(atom);
}
} // namespace

// openbox frames the window; afterwards the frame's extents change with no move or resize of the
// window, as when openbox restores a maximized window and adds its borders last.
TEST(FrameWatcher, FollowsFrameExtentsPublishedWithoutAMoveOrResize)
{
    XvfbServer x(XvfbServer::WindowManager::Openbox, 1280, 1024);
    ASSERT_TRUE(x.isRunning());
    int argc = 1;
    char name[] = "frame-watcher";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);

    QWidget widget;
    widget.resize(400, 300);
    int changes = 0;
    FrameWatcher watcher(widget, [&] { ++changes; });
    widget.show();
    ASSERT_TRUE(settle([&] { return changes > 0 && watcher.frameExtra() != QSize(0, 0); }))
        << "no frame came: the test shows nothing";
    const int framed = changes;
    const QSize frameOfTheManager = watcher.frameExtra();
    ASSERT_NE(frameOfTheManager, QSize(16, 41));

    ASSERT_NO_FATAL_FAILURE(publishFrameExtents(widget.winId(), {7, 9, 30, 11}));
    EXPECT_TRUE(settle([&] { return changes > framed; })) << "the new frame was not told";
    EXPECT_EQ(watcher.frameExtra(), QSize(16, 41));
    // The widget measures the same frame, so outer sizes taken from it agree.
    EXPECT_EQ(widget.frameGeometry().size() - widget.geometry().size(), QSize(16, 41));
}
