#include "TestWindowProcess.h"
#include "desktop/X11Desktop.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(QuitRequestFilter, QuitRequestEndsTheProgramWithoutItsCloseHandling)
{
    XvfbServer x(XvfbServer::WindowManager::Openbox);
    ASSERT_TRUE(x.isRunning());
    TestWindowProcess updater({"--label", "ZAV Updator"});
    const unsigned long window = updater.waitReady();
    X11Desktop desktop;
    ASSERT_EQ(findWindowSoon(desktop, "ZAV Updator", window), window);

    desktop.postQuitRequest(window);
    EXPECT_EQ(updater.waitForExit(), 0);
    EXPECT_TRUE(updater.lines().contains("exit 0"));
    EXPECT_FALSE(updater.lines().contains("closeEvent"));
}

TEST(QuitRequestFilter, OneProgramEndsTheOtherByItsTitle)
{
    XvfbServer x(XvfbServer::WindowManager::Openbox);
    ASSERT_TRUE(x.isRunning());
    TestWindowProcess launcher({"--label", "ZAV Launcher 1.2"});
    const unsigned long window = launcher.waitReady();
    X11Desktop desktop;
    ASSERT_EQ(findWindowSoon(desktop, "ZAV Launcher", window), window);

    TestWindowProcess updater({"--label", "ZAV Updator", "--quit", "ZAV Launcher"});
    EXPECT_EQ(updater.waitFor("posted "), QStringLiteral("posted %1").arg(window));
    EXPECT_EQ(launcher.waitForExit(), 0);
    EXPECT_FALSE(launcher.lines().contains("closeEvent"));
    // The receiver ended its loop without asking anyone anything back: the sender runs on.
    EXPECT_EQ(updater.waitForExit(500), std::nullopt);
}

TEST(QuitRequestFilter, OpenModalBoxClosesAsCancelledAndItsCallerFinishes)
{
    XvfbServer x(XvfbServer::WindowManager::Openbox);
    ASSERT_TRUE(x.isRunning());
    TestWindowProcess updater({"--label", "ZAV Updator", "--modal"});
    const unsigned long window = updater.waitReady();
    ASSERT_TRUE(updater.waitFor("modal open"));

    X11Desktop desktop;
    ASSERT_EQ(findWindowSoon(desktop, "ZAV Updator", window), window);
    desktop.postQuitRequest(window);
    EXPECT_EQ(updater.waitForExit(), 0);
    const QStringList lines = updater.lines();
    EXPECT_TRUE(lines.contains("modal cancelled")) << lines.join('|').toStdString();
    EXPECT_LT(lines.indexOf("modal cancelled"), lines.indexOf("exit 0"));
    EXPECT_FALSE(lines.contains("closeEvent"));
}

TEST(QuitRequestFilter, RequestDuringABlockingCallTakesEffectWhenItReturns)
{
    XvfbServer x;
    ASSERT_TRUE(x.isRunning());
    TestWindowProcess launcher({"--label", "ZAV Launcher 1.0", "--block", "1500"});
    const unsigned long window = launcher.waitReady();
    ASSERT_TRUE(launcher.waitFor("blocking"));

    X11Desktop desktop;
    desktop.postQuitRequest(window);
    EXPECT_EQ(launcher.waitForExit(), 0);
    const QStringList lines = launcher.lines();
    ASSERT_TRUE(lines.contains("unblocked")) << lines.join('|').toStdString();
    EXPECT_LT(lines.indexOf("unblocked"), lines.indexOf("exit 0"));
}
