#include "WidgetGeometryWindow.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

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
} // namespace

// The window adapter on a real X11 desktop with a window manager that frames its windows.
TEST(WidgetGeometryWindow, OuterSizesIncludeTheFrameAndTheWorkAreaComesFromTheWindowManager)
{
    XvfbServer x(XvfbServer::WindowManager::Openbox, 1280, 1024);
    ASSERT_TRUE(x.isRunning());
    int argc = 1;
    char name[] = "geometry";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);

    QWidget widget;
    WidgetGeometryWindow window(widget);
    EXPECT_EQ(window.screenWidth(), 1280);
    EXPECT_EQ(window.workArea(), QRect(0, 0, 1280, 1024)); // no panels on this desktop

    // Set before the window is shown, as at creation: the frame must not come on top.
    window.setWidth(1000);
    window.setHeight(700);
    widget.show();
    ASSERT_TRUE(settle([&] { return widget.frameGeometry().size() != widget.geometry().size(); }))
        << "no frame came: the test shows nothing";
    EXPECT_TRUE(settle([&] { return window.outerSize() == QSize(1000, 700); }))
        << window.outerSize().width() << "x" << window.outerSize().height();

    window.setWidth(900);
    EXPECT_TRUE(settle([&] { return window.outerSize() == QSize(900, 700); }))
        << window.outerSize().width() << "x" << window.outerSize().height();

    // The minimum outer size holds for sizes the rules set.
    window.setWidth(300);
    window.setHeight(300);
    EXPECT_TRUE(settle([&] { return window.outerSize() == QSize(600, 600); }))
        << window.outerSize().width() << "x" << window.outerSize().height();
}
