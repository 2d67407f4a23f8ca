// The real launcher and a stand-in updater under a private X server with a window manager: the
// launcher starts "update" from its folder about two seconds after start, once; closing the launcher
// asks the updater to quit; a quit request to the launcher ends it without asking the updater back.
// Each on an X11 desktop and in a Wayland session (weston with XWayland).
#include "LauncherRun.h"
#include "NamedRows.h"
#include "HeldProcess.h"
#include "TestServer.h"
#include "TestWindowProcess.h"
#include "TopLevelWindows.h"
#include "WestonSession.h"
#include "desktop/X11Desktop.h"
#include "XvfbServer.h"
#include "Waiting.h"

#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>

namespace {

const QString titled = QStringLiteral("ZAV Launcher 1.2");

// Started by the launcher without arguments: notes the time, then becomes the test window program
// (copied into the folder, so the launcher's search accepts its window) with the updater's title.
const QByteArray standInUpdater = "#!/bin/sh\n"
                                  "here=$(dirname \"$0\")\n"
                                  "date +%s%3N >>\"$here/update-starts.log\"\n"
                                  "exec \"$here/update-window\" --label 'ZAV Updator' >>\"$here/update-window.log\" 2>&1\n";

enum class Session { X11, Wayland };

struct SessionCase
{
    const char *name;
    Session session;
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << c.name;
}

// The desktop the programs run on: Xvfb with openbox, or weston with XWayland.
struct TestDesktop
{
    explicit TestDesktop(Session session)
    {
        if (session == Session::X11)
            x11 = std::make_unique<XvfbServer>(XvfbServer::WindowManager::Openbox);
        else
            wayland = std::make_unique<WestonSession>();
    }
    bool isRunning() const { return x11 ? x11->isRunning() : wayland->isRunning(); }
    std::string why() const { return wayland ? "weston did not start:\n" + wayland->log().toStdString() : "Xvfb did not start"; }

    std::unique_ptr<XvfbServer> x11;
    std::unique_ptr<WestonSession> wayland;
};

class LauncherCoordinationTest : public ::testing::TestWithParam<SessionCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.isRunning()) << session.why();
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        const TestCertificates certificates = TestCertificates::make();
        portal = startPortal(certificates, htmlPage("<!doctype html><title>Viewer login</title><h1>Viewer login</h1>"));
        ASSERT_TRUE(portal->isRunning());

        run.writeSettings(1, 2);
        ASSERT_TRUE(run.copyProgram(TestWindowProcess::programPath(), "update-window"))
            << "build the zav_test_window target: " << TestWindowProcess::programPath().toStdString();
        ASSERT_TRUE(run.writeProgram("update", standInUpdater));
        // The updater is a stand-in: the manifest address it is given goes unread.
        run.pointEndpointsAt(portal->url(), portal->url(), certificates.caFile);
    }

    // Starts the launcher and waits until the updater stand-in shows its window and the launcher has
    // loaded the portal (so its browser runs and its title is the version title).
    void startBoth()
    {
        ASSERT_TRUE(run.start()) << run.process().errorString().toStdString();
        STEP("launcher window shown", waitUntil(60000, [&] { return windowShown(); }),
             windows.allTitles().join(" | "));
        windowSeenMs = nowMs();
        STEP("update started", waitUntil(60000, [&] { return !updaterStarts().isEmpty(); }),
             windows.allTitles().join(" | "));
        STEP("updater window ready",
             waitUntil(30000, [&] { return run.readFile("update-window.log").contains("ready "); }),
             run.readFile("update-window.log"));
        STEP("launcher shows the portal under its version title", waitUntil(60000, [&] {
                 launcherWindow = windows.windowsTitled(titled).value(0);
                 return launcherWindow != 0;
             }),
             windows.allTitles().join(" | "));
    }

    bool windowShown() const { return shownWindow() != 0; }

    enum class Shown { Yes, MaybeNotYet };

    // The launcher's window under any of the titles it goes through; 0 while there is none.
    TopLevelWindows::WindowId shownWindow(Shown shown = Shown::Yes) const
    {
        for (const QString &title : {QStringLiteral("Initializing browser. Please wait..."),
                                     QStringLiteral("ZAV Launcher :: Connect"), titled}) {
            for (TopLevelWindows::WindowId window : windows.windowsTitled(title)) {
                if (shown == Shown::MaybeNotYet || windows.isViewable(window))
                    return window;
            }
        }
        return 0;
    }

    QList<qint64> updaterStarts() const
    {
        QList<qint64> starts;
        for (const QByteArray &line : run.readFile("update-starts.log").split('\n')) {
            if (!line.trimmed().isEmpty())
                starts << line.trimmed().toLongLong();
        }
        return starts;
    }

    TestDesktop session{GetParam().session};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-coordination")};
    std::unique_ptr<TestServer> portal;
    qint64 windowSeenMs = 0;
    TopLevelWindows::WindowId launcherWindow = 0;
};

TEST_P(LauncherCoordinationTest, StartsTheUpdaterOnceAfterTwoSecondsAndClosingAsksItToQuit)
{
    startBoth();
    if (HasFatalFailure())
        return;
    const qint64 started = updaterStarts().value(0);
    std::printf("[ figures ] update started %lld ms after the launcher process, %lld ms after its window was seen\n",
                static_cast<long long>(started - run.startedAtMs()), static_cast<long long>(started - windowSeenMs));
    // The timer is armed after the process has started and before the window shows.
    EXPECT_GE(started - run.startedAtMs(), 1500) << "update started too early";
    EXPECT_LE(started - windowSeenMs, 10000) << "update started too late";

    // Long after the first start there is still only that one.
    waitUntil(60000, [&] { return nowMs() >= started + 6000; });
    EXPECT_EQ(updaterStarts().size(), 1) << run.readFile("update-starts.log").toStdString();

    windows.sendDeleteWindow(launcherWindow);
    STEP("updater ends on the launcher's quit request",
         waitUntil(30000, [&] { return run.readFile("update-window.log").contains("exit "); }),
         run.readFile("update-window.log"));
    EXPECT_FALSE(run.readFile("update-window.log").contains("closeEvent")) << "the updater's close handling ran";
    STEP("launcher ends after its close", run.process().waitForFinished(30000), "launcher still running");
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
}

TEST_P(LauncherCoordinationTest, QuitRequestEndsTheLauncherWithoutAskingTheUpdaterToQuit)
{
    startBoth();
    if (HasFatalFailure())
        return;

    // Sent as the updater sends it; the window is found here, since the desktop's own search only
    // accepts windows of programs from the caller's folder.
    X11Desktop desktop;
    desktop.postQuitRequest(launcherWindow);
    STEP("launcher ends on the quit request", run.process().waitForFinished(30000), "launcher still running");
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_FALSE(run.programsOfFolder("update-window").isEmpty()) << "the updater ended";

    // Whatever the launcher sent the updater went to the X server before the launcher ended; a close
    // sent now comes after it. So once the updater has handled this close, anything the launcher
    // asked of it has been handled too, and the close must be the first thing it saw.
    QByteArray ready;
    for (const QByteArray &line : run.readFile("update-window.log").split('\n')) {
        if (ready.isEmpty() && line.startsWith("ready "))
            ready = line;
    }
    ASSERT_FALSE(ready.isEmpty()) << run.readFile("update-window.log").toStdString();
    windows.sendDeleteWindow(ready.mid(6).toULong());
    STEP("updater handles the test's own close",
         waitUntil(30000, [&] { return run.readFile("update-window.log").contains("exit "); }),
         run.readFile("update-window.log"));
    QList<QByteArray> events;
    for (const QByteArray &line : run.readFile("update-window.log").split('\n')) {
        if (line == "closeEvent" || line.startsWith("exit "))
            events << line;
    }
    EXPECT_EQ(events, (QList<QByteArray>{"closeEvent", "exit 0"}))
        << "the launcher asked the updater to quit or close: " << run.readFile("update-window.log").toStdString();
    EXPECT_EQ(updaterStarts().size(), 1);
}

// The quit request reaches the launcher while it cannot run (held as a busy machine may hold it, as
// the updater's start has come due and is about to be made). When it runs again the start and the
// request wait side by side, and the request wins: the launcher ends and starts no updater.
TEST_P(LauncherCoordinationTest, AQuitRequestQueuedBeforeTheUpdatersStartStartsNoUpdater)
{
    run.setEnvironment(HeldProcess::holdVariable, QStringLiteral("updater-start"));
    ASSERT_TRUE(run.start()) << run.process().errorString().toStdString();
    HeldProcess held(run.process().processId(), 60000);
    STEP("launcher held as the updater's start is due", held.isHeld(), held.state());
    // Made before the start came due; whether the window manager has mapped it yet is up to the
    // machine, and the request reaches the window either way.
    TopLevelWindows::WindowId window = 0;
    STEP("launcher window made", waitUntil(10000, [&] { return (window = shownWindow(Shown::MaybeNotYet)) != 0; }),
         windows.allTitles().join(" | "));
    ASSERT_TRUE(updaterStarts().isEmpty()) << "the updater started before its start was due";
    X11Desktop().postQuitRequest(window);
    QThread::msleep(500); // the request is in the launcher's queue
    held.resume();

    STEP("launcher ends on the quit request", run.process().waitForFinished(30000), "launcher still running");
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    // An updater started just before the end notes its start at once.
    EXPECT_FALSE(waitUntil(1000, [&] { return !updaterStarts().isEmpty(); }))
        << "the updater started after the quit request";
}

INSTANTIATE_TEST_SUITE_P(Sessions, LauncherCoordinationTest,
                         ::testing::Values(SessionCase{"X11", Session::X11}, SessionCase{"Wayland", Session::Wayland}),
                         NamedRows());

} // namespace
