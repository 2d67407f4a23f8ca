#include "window/WidgetGeometryWindow.h"
#include "Waiting.h"
#include "XvfbApplication.h"

#include <QWidget>

#include <gtest/gtest.h>

// The window adapter on a real X11 desktop with a window manager that frames its windows.
TEST(WidgetGeometryWindow, OuterSizesIncludeTheFrameAndTheWorkAreaComesFromTheWindowManager)
{
    XvfbApplication desktop(XvfbServer::WindowManager::Openbox, 1280, 1024);
    ASSERT_TRUE(desktop.isRunning());

    QWidget widget;
    WidgetGeometryWindow window(widget);
    EXPECT_EQ(window.screenWidth(), 1280);
    EXPECT_EQ(window.workArea(), QRect(0, 0, 1280, 1024)); // no panels on this desktop

    // Set before the window is shown, as at creation: the frame must not come on top.
    window.setWidth(1000);
    window.setHeight(700);
    widget.show();
    ASSERT_TRUE(processEventsUntil(5000, [&] { return widget.frameGeometry().size() != widget.geometry().size(); }))
        << "no frame came: the test shows nothing";
    EXPECT_TRUE(processEventsUntil(5000, [&] { return window.outerSize() == QSize(1000, 700); }))
        << window.outerSize().width() << "x" << window.outerSize().height();

    window.setWidth(900);
    EXPECT_TRUE(processEventsUntil(5000, [&] { return window.outerSize() == QSize(900, 700); }))
        << window.outerSize().width() << "x" << window.outerSize().height();

    // The minimum outer size holds for sizes the rules set.
    window.setWidth(300);
    window.setHeight(300);
    EXPECT_TRUE(processEventsUntil(5000, [&] { return window.outerSize() == QSize(600, 600); }))
        << window.outerSize().width() << "x" << window.outerSize().height();
}
