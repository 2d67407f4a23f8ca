// One launcher per program folder: a second start brings the running window to the front and ends with
// status 0, starting neither a window nor an updater; a launcher killed with kill -9 leaves nothing
// that blocks the next start; a start waits a few seconds for an ending launcher's lock, as the
// relaunch after an install needs; launchers of two folders run side by side. The real launcher under
// Xvfb with openbox, with a stand-in updater that notes its starts.
#include "LauncherRun.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace {

const QString titled = QStringLiteral("ZAV Launcher 1.2");

const QByteArray standInUpdater = "#!/bin/sh\n"
                                  "date +%s%3N >>\"$(dirname \"$0\")/update-starts.log\"\n";

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

TopLevelWindows::WindowId activeWindow()
{
    return output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULong();
}

class LauncherOnePerFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        const TestCertificates certificates = TestCertificates::make();
        portal = startPortal(certificates, htmlPage("<!doctype html><title>Viewer login</title><h1>Viewer login</h1>"));
        ASSERT_TRUE(portal->isRunning());
        for (LauncherRun *run : {&first, &second}) {
            ASSERT_TRUE(run->prepared()) << run->folder().toStdString();
            run->writeSettings(1, 2);
            ASSERT_TRUE(run->writeProgram("update", standInUpdater));
            run->pointEndpointsAt(portal->url(), portal->url(), certificates.caFile);
        }
    }

    // Waits for the run's launcher to show the portal under its version title; returns its window.
    TopLevelWindows::WindowId launcherWindowOf(LauncherRun &run, int timeoutMs = 60000)
    {
        TopLevelWindows::WindowId found = 0;
        waitUntil(timeoutMs, [&] {
            for (TopLevelWindows::WindowId window : windows.windowsTitled(titled)) {
                if (run.programsOfFolder(QStringLiteral("zav")).contains(pidOf(window)) && windows.isViewable(window))
                    found = window;
            }
            return found != 0;
        });
        return found;
    }

    static pid_t pidOf(TopLevelWindows::WindowId window)
    {
        return output(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), QString::number(window)}).toInt();
    }

    static int linesOf(const QByteArray &text) { return text.split('\n').count() - 1; }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    std::unique_ptr<TestServer> portal;
    LauncherRun first{QStringLiteral("one-per-folder-a")};
    LauncherRun second{QStringLiteral("one-per-folder-b")};
};

TEST_F(LauncherOnePerFolderTest, ASecondStartBringsTheRunningWindowForwardAndEnds)
{
    ASSERT_TRUE(first.start());
    const TopLevelWindows::WindowId window = launcherWindowOf(first);
    STEP("the first launcher shows the portal", window != 0, windows.allTitles().join(" | "));
    STEP("the first launcher starts its updater",
         waitUntil(30000, [&] { return linesOf(first.readFile("update-starts.log")) == 1; }), "no updater start");

    // The user put the launcher away: minimised, the focus elsewhere.
    output(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window)});
    STEP("the launcher is minimised", waitUntil(10000, [&] { return !windows.isViewable(window); }), "still shown");

    QElapsedTimer since;
    since.start();
    std::unique_ptr<QProcess> again = first.startAgain();
    STEP("the second start ends", again->waitForFinished(30000), "still running");
    std::printf("[ figures ] the second start ended after %lld ms\n", static_cast<long long>(since.elapsed()));
    EXPECT_EQ(again->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again->exitCode(), 0);

    EXPECT_TRUE(waitUntil(10000, [&] { return windows.isViewable(window) && activeWindow() == window; }))
        << "the running window was not brought to the front; active: " << activeWindow();
    EXPECT_EQ(windows.windowsTitled(titled), QList<TopLevelWindows::WindowId>{window});
    // Well past the second start's updater time: still the first run's one start.
    EXPECT_FALSE(waitUntil(4000, [&] { return linesOf(first.readFile("update-starts.log")) != 1; }))
        << first.readFile("update-starts.log").toStdString();
    EXPECT_FALSE(first.process().waitForFinished(100)) << "the first launcher ended";
}

TEST_F(LauncherOnePerFolderTest, AfterTheFirstIsKilledANewStartComesUp)
{
    ASSERT_TRUE(first.start());
    STEP("the first launcher shows the portal", launcherWindowOf(first) != 0, windows.allTitles().join(" | "));
    STEP("the first launcher starts its updater",
         waitUntil(30000, [&] { return linesOf(first.readFile("update-starts.log")) == 1; }), "no updater start");
    ::kill(static_cast<pid_t>(first.process().processId()), SIGKILL);
    ASSERT_TRUE(first.process().waitForFinished(10000));

    QElapsedTimer since;
    since.start();
    std::unique_ptr<QProcess> again = first.startAgain();
    const TopLevelWindows::WindowId window = launcherWindowOf(first);
    STEP("the new launcher shows the portal", window != 0, windows.allTitles().join(" | "));
    EXPECT_FALSE(again->waitForFinished(100)) << "the new launcher ended";
    EXPECT_EQ(pidOf(window), static_cast<pid_t>(again->processId()));
    std::printf("[ figures ] the new launcher showed the portal %lld ms after its start\n",
                static_cast<long long>(since.elapsed()));
    EXPECT_TRUE(waitUntil(30000, [&] { return linesOf(first.readFile("update-starts.log")) == 2; }))
        << "the new launcher started no updater";
    again->kill();
    again->waitForFinished(10000);
}

// The old launcher still ends when the new one starts (the relaunch after an install): the lock it
// holds, here by flock(1) for 2 s, makes the new one wait rather than give up.
TEST_F(LauncherOnePerFolderTest, AStartWaitsForAnEndingLaunchersLock)
{
    QProcess holder;
    holder.start(QStringLiteral("flock"), {first.folder() + QStringLiteral(".zav.lock"), QStringLiteral("sleep"),
                                          QStringLiteral("2")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(waitUntil(5000, [&] { return QFile::exists(first.folder() + QStringLiteral(".zav.lock")); }));
    ASSERT_TRUE(first.start());
    STEP("the launcher shows the portal once the lock is free", launcherWindowOf(first) != 0,
         windows.allTitles().join(" | "));
    EXPECT_TRUE(holder.waitForFinished(10000));
    EXPECT_FALSE(first.process().waitForFinished(100)) << "the launcher ended";
}

TEST_F(LauncherOnePerFolderTest, LaunchersOfTwoFoldersRunSideBySide)
{
    ASSERT_TRUE(first.start());
    STEP("the first folder's launcher shows the portal", launcherWindowOf(first) != 0, windows.allTitles().join(" | "));
    ASSERT_TRUE(second.start());
    STEP("the second folder's launcher shows the portal", launcherWindowOf(second) != 0,
         windows.allTitles().join(" | "));
    // Each caption passes through the selection's own ("ZAV Launcher :: Connect") before the portal's
    // page brings the version caption back.
    EXPECT_TRUE(waitUntil(30000, [&] { return windows.windowsTitled(titled).size() == 2; }))
        << windows.allTitles().join(" | ").toStdString();
    EXPECT_TRUE(waitUntil(30000, [&] {
        return linesOf(first.readFile("update-starts.log")) == 1 && linesOf(second.readFile("update-starts.log")) == 1;
    })) << "each launcher starts its own updater";
    EXPECT_FALSE(first.process().waitForFinished(100));
    EXPECT_FALSE(second.process().waitForFinished(100));
}

} // namespace
