/*
 * Drives LauncherController through fakes and a virtual clock, with no real window, browser or
 * updater process. The fakes for view, engine, parts and desktop write to one shared log, so a
 * test can compare the order of steps across them; take() returns that log and empties it. Tests
 * move time with scheduler.advance, which makes limits such as 499 against 500 ms exact. The cases
 * follow the browser's creation and retries, the loader page and portal selection, the updater's
 * start and what holds it back, and the closing sequence.
 */
#include "desktop/Desktop.h"
#include "FakeBrowserEngine.h"
#include "FakeProcessStarter.h"
#include "FakeQuitGate.h"
#include "FakeScheduler.h"
#include "window/LauncherController.h"
#include "portal/PortalOpening.h"
#include "window/LauncherView.h"
#include "window/WindowClosingListener.h"
#include "window/WindowSizing.h"
#include "NamedRows.h"
#include "desktop/ProcessStarter.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString programFolder = QStringLiteral("/opt/zav/");
// The double slash is expected: the folder already ends in a slash and the address adds /assets
// behind it.
const QString loaderUrl = QStringLiteral("file:///opt/zav//assets/loader.html");

class FakeView : public LauncherView
{
public:
    explicit FakeView(QStringList &log) : log(log) {}

    void hideWindow() override { log << QStringLiteral("hide"); }
    // Logs first and then runs the hook, so whatever the hook causes appears after "requestClose"
    // in the log. A test uses the hook to answer as a window would, by asking the controller again
    // whether it may close.
    void requestClose() override
    {
        log << QStringLiteral("requestClose");
        if (onClose)
            onClose();
    }
    bool isShown() const override { return true; }
    void showErrorReport(const QString &text) override { log << "error " + text; }
    QStringList &log;
    std::function<void()> onClose;
};

// What the rules talk to: each step they ask for, logged.
class FakeParts : public WindowSizing, public PortalOpening, public WindowClosingListener
{
public:
    explicit FakeParts(QStringList &log) : log(log) {}

    void readSettingsAndSize() override
    {
        // Calling an empty std::function throws, and most tests leave the hook unset.
        if (onReadSettings)
            onReadSettings();
    }
    void onWindowResized() override { log << QStringLiteral("resized"); }
    void onWindowMoved() override { log << QStringLiteral("save size"); }
    void selectPortal() override { ++selections; }
    void onWindowClosing() override { log << QStringLiteral("window closing"); }

    QStringList &log;
    // Counted and kept out of the log, so the expected step lists don't have to mention
    // selections.
    int selections = 0;
    std::function<void()> onReadSettings;
};


class FakeDesktop : public Desktop
{
public:
    explicit FakeDesktop(QStringList &log) : log(log) {}

    WindowId findWindowByTitle(const QString &text) override
    {
        log << "findWindowByTitle " + text;
        return updaterWindow;
    }
    void postQuitRequest(WindowId window) override { log << QStringLiteral("postQuitRequest %1").arg(window); }

    QStringList &log;
    // 0 stands for no window found; the controller then posts no quit request.
    WindowId updaterWindow = 0;
};

class LauncherControllerTest : public ::testing::Test
{
protected:
    LauncherControllerTest()
    {
        // Connects the engine's events to the controller, so reportCreated, reportClosing and
        // reportClosed reach it. The members are complete by the time this body runs, so the
        // controller can be handed out here.
        engine.setLifecycleHandler(&controller);
        controller.addClosingListener(&parts);
    }

    // Everything logged since the last call.
    QStringList take()
    {
        QStringList taken = log;
        log.clear();
        return taken;
    }

    // Shows the window and lets the engine create the browser at once.
    void startRunning()
    {
        // Uses no virtual time: the clock stays at 0, the updater's start is still due at 2000 ms
        // and the portal selection is still pending. The log of these steps is dropped at the end.
        controller.start();
        controller.onShown();
        engine.reportCreated();
        take();
    }

    // The user's close request, as the window delivers it.
    bool closeQuery()
    {
        // The answer is logged after the call, so "CanClose" closes the list of steps the request
        // caused.
        const bool canClose = controller.onCloseRequested();
        log << QStringLiteral("CanClose %1").arg(canClose ? "true" : "false");
        return canClose;
    }

    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The log comes before the fakes that refer to it, and the controller comes last
    // because it takes references to all of them.
    QStringList log;
    FakeScheduler scheduler;
    FakeBrowserEngine engine{&log};
    FakeView view{log};
    FakeDesktop desktop{log};
    FakeProcessStarter starter{&scheduler};
    FakeParts parts{log};
    const int &selections = parts.selections;
    FakeQuitGate quitGate{scheduler};
    // parts is passed twice because one object plays both the window sizing and the portal
    // opening.
    LauncherController controller{view, engine, parts, parts, scheduler, quitGate, desktop, starter, programFolder};
};

TEST_F(LauncherControllerTest, CreationIsRetriedEvery500msUntilAcceptedThenLoaderAndSelection250msLater)
{
    // The attempts at 0, 500 and 1000 ms are refused and the one at 1500 ms is accepted, which
    // makes four in all.
    engine.refusals = 3;
    controller.start();
    controller.onShown();
    EXPECT_EQ(engine.createAttempts(), 1);

    scheduler.advance(499);
    EXPECT_EQ(engine.createAttempts(), 1);
    // Each round starts 1 ms before the next attempt is due: one step reaches it, then 499 ms
    // bring the clock to the edge of the following one.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        scheduler.advance(1);
        EXPECT_EQ(engine.createAttempts(), attempt) << "at " << scheduler.now() << " ms";
        scheduler.advance(499);
    }
    scheduler.advance(5000);
    EXPECT_EQ(engine.createAttempts(), 4) << "an accepted request ends the retries";
    take();

    engine.reportCreated();
    EXPECT_EQ(take(), QStringList{"load " + loaderUrl});

    // The selection is due 250 ms after the loader request: nothing at 249, one at 250, and no
    // repeat in the 5000 ms after that.
    scheduler.advance(249);
    EXPECT_EQ(selections, 0);
    scheduler.advance(1);
    EXPECT_EQ(selections, 1);
    scheduler.advance(5000);
    EXPECT_EQ(selections, 1);
}

// The engine's first load sets up the page before it returns; the delay still counts from the request.
TEST_F(LauncherControllerTest, SelectionDelayCountsFromTheLoaderRequestNotFromItsReturn)
{
    controller.onShown();
    take();
    // Moves the clock by 80 ms inside the load call, as a slow first load would. 80 + 169 makes
    // 249 ms since the request, so the selection must come with the next millisecond; counted from
    // the return it would come 80 ms later.
    engine.onLoad = [this](const QString &) { scheduler.advance(80); };
    engine.reportCreated();
    EXPECT_EQ(take(), QStringList{"load " + loaderUrl});
    scheduler.advance(169);
    EXPECT_EQ(selections, 0) << "249 ms after the request";
    scheduler.advance(1);
    EXPECT_EQ(selections, 1);
}

TEST_F(LauncherControllerTest, RetriesStopWhenARefusalComesFromAnExistingBrowser)
{
    engine.refusals = 1;
    controller.onShown();
    engine.initialized = true; // a browser exists, so the refusal is not the engine being unready
    // The second attempt comes at 500 ms and finds the engine initialized. The next 2000 ms would
    // have room for four more attempts, and none may come.
    scheduler.advance(500);
    EXPECT_EQ(engine.createAttempts(), 2);
    scheduler.advance(2000);
    EXPECT_EQ(engine.createAttempts(), 2);
}

// The proxy login dialog against the updater's start, which is due at 2000 ms: the updater must
// get the login the user gives, and start once the user has answered either way.
struct ProxyLoginCase
{
    const char *name;
    // Times are virtual milliseconds. The test acts on this one, dialogAnswered and closeRequested
    // in steps of 100 ms from 100 to 20000, so a value must be a multiple of 100 in that range to
    // take effect; -1 never matches and leaves the step out.
    int64_t dialogOpens;
    int64_t dialogAnswered;
    LauncherController::ProxyLoginAnswer answer;
    int64_t quitSent; // -1: none
    int64_t closeRequested; // -1: none
    // Expected start times in order; empty when no updater may start.
    std::vector<int64_t> updaterStarts;
};

void PrintTo(const ProxyLoginCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class UpdaterStartAndProxyLogin : public LauncherControllerTest, public ::testing::WithParamInterface<ProxyLoginCase>
{
};

TEST_P(UpdaterStartAndProxyLogin, UpdaterStartsWithTheLoginTheUserGave)
{
    const ProxyLoginCase &c = GetParam();
    startRunning();
    quitGate.quitSentAt = c.quitSent;
    for (int64_t t = 100; t <= 20000; t += 100) {
        // The clock moves first, so timers due up to t have run before this step's events are
        // delivered.
        scheduler.advance(100);
        if (t == c.closeRequested)
            closeQuery();
        if (t == c.dialogOpens)
            controller.onProxyLoginAsked();
        if (t == c.dialogAnswered)
            controller.onProxyLoginAnswered(c.answer);
    }
    // Compares the full list of times, so a missing start and an extra one both fail.
    std::vector<int64_t> starts;
    for (const FakeProcessStarter::Start &start : starter.starts) {
        EXPECT_EQ(start.program, QStringLiteral("/opt/zav/update"));
        starts.push_back(start.at);
    }
    EXPECT_EQ(starts, c.updaterStarts);
}

using Answer = LauncherController::ProxyLoginAnswer;
// With the dialog open from 1500 to 5000 ms, the start due at 2000 waits and happens at 5000,
// whether the login was given or cancelled. Once the updater has started at 2000, a login given at
// 4000 starts it again, while a cancel changes nothing. A quit request or a closing window at 4000
// means no start at the answer.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdaterStartAndProxyLogin,
    ::testing::Values(
        ProxyLoginCase{"no dialog", -1, -1, Answer::LoginGiven, -1, -1, {2000}},
        ProxyLoginCase{"answered before the start is due", 500, 1500, Answer::LoginGiven, -1, -1, {2000}},
        ProxyLoginCase{"open when due, login given", 1500, 5000, Answer::LoginGiven, -1, -1, {5000}},
        ProxyLoginCase{"open when due, cancelled", 1500, 5000, Answer::Cancelled, -1, -1, {5000}},
        ProxyLoginCase{"login given after the start", 3000, 4000, Answer::LoginGiven, -1, -1, {2000, 4000}},
        ProxyLoginCase{"cancelled after the start", 3000, 4000, Answer::Cancelled, -1, -1, {2000}},
        ProxyLoginCase{"quit request waiting at the answer", 1500, 5000, Answer::LoginGiven, 4000, -1, {}},
        ProxyLoginCase{"window closing at the answer", 1500, 5000, Answer::LoginGiven, -1, 4000, {}}),
    NamedRows());

struct LoaderCase
{
    const char *name;
    QString folder;
    QString url;
};

void PrintTo(const LoaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoaderPageAddress : public ::testing::TestWithParam<LoaderCase>
{
};

TEST_P(LoaderPageAddress, KeepsTheFolderAsItIsWithTheSeparatorDoubled)
{
    EXPECT_EQ(LauncherController::loaderPageUrl(GetParam().folder), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoaderPageAddress,
    ::testing::Values(LoaderCase{"installed folder", "/opt/zav/", "file:///opt/zav//assets/loader.html"},
                      LoaderCase{"root folder", "/", "file:////assets/loader.html"},
                      LoaderCase{"spaces and non-ASCII", "/home/anna/My Apps/zav ü/",
                                 "file:///home/anna/My Apps/zav ü//assets/loader.html"}),
    NamedRows());

TEST_F(LauncherControllerTest, CloseSequenceRunsInOrderAndTheWindowClosesOnlyAfterTheBrowserIsGone)
{
    desktop.updaterWindow = 77;
    startRunning();
    bool finalCanClose = false;
    // When the engine reports the browser closed, the controller calls requestClose, and this hook
    // asks it again from inside that call. Only this second question may be answered with true.
    view.onClose = [&] { finalCanClose = closeQuery(); };

    EXPECT_FALSE(closeQuery());
    EXPECT_EQ(take(), (QStringList{"hide", "window closing", "closeBrowser", "findWindowByTitle ZAV Updator",
                                   "postQuitRequest 77", "CanClose false"}));

    engine.reportClosing();
    EXPECT_EQ(take(), QStringList{"destroyHostPanel"}) << "the browser is not gone until the engine says so";

    // The second pass doesn't hide, notify the listener or close the browser again; only the
    // updater is asked once more.
    engine.reportClosed();
    EXPECT_EQ(take(), (QStringList{"requestClose", "findWindowByTitle ZAV Updator", "postQuitRequest 77",
                                   "CanClose true"}));
    EXPECT_TRUE(finalCanClose);
}

TEST_F(LauncherControllerTest, SecondCloseRequestDuringTheSequenceChangesNothingButAsksTheUpdaterAgain)
{
    desktop.updaterWindow = 5;
    startRunning();
    closeQuery();
    take();

    EXPECT_FALSE(closeQuery());
    EXPECT_EQ(take(), (QStringList{"findWindowByTitle ZAV Updator", "postQuitRequest 5", "CanClose false"}));

    // The closing event alone doesn't permit the close. Reporting it twice, with a request
    // between, must still destroy the panel just once.
    engine.reportClosing();
    EXPECT_FALSE(closeQuery()) << "still waiting for the engine's last event";
    // The panel goes once, whatever happens in between.
    engine.reportClosing();
    EXPECT_EQ(take().count("destroyHostPanel"), 1);
}

TEST_F(LauncherControllerTest, UpdaterIsAskedToQuitOnlyWhenItsWindowIsFound)
{
    const struct
    {
        Desktop::WindowId found;
        QStringList expected;
    } cases[] = {
        {0, {"findWindowByTitle ZAV Updator", "CanClose false"}},
        {4242, {"findWindowByTitle ZAV Updator", "postQuitRequest 4242", "CanClose false"}},
    };
    startRunning();
    closeQuery(); // the first request also hides and closes; only the updater part is compared below
    for (const auto &c : cases) {
        desktop.updaterWindow = c.found;
        // Drops what was logged before, including the first request's extra steps, so each
        // comparison sees one request only.
        take();
        closeQuery();
        EXPECT_EQ(take(), c.expected) << c.found;
    }
}

TEST_F(LauncherControllerTest, AMoveSavesTheSize)
{
    controller.onMoved();
    EXPECT_EQ(take(), QStringList{"save size"});
}

// Neither start() nor onShown() is called: the 2000 ms run from the controller's construction in
// the fixture.
TEST_F(LauncherControllerTest, UpdaterStartsOnceAbout2sAfterCreation)
{
    scheduler.advance(1999);
    EXPECT_TRUE(starter.started().isEmpty());
    scheduler.advance(1);
    EXPECT_EQ(starter.started(), QStringList{"/opt/zav/update"});
    scheduler.advance(20000);
    EXPECT_EQ(starter.started().size(), 1);
}

TEST_F(LauncherControllerTest, AQuitRequestWaitingWhenTheUpdaterIsDueStartsNoUpdater)
{
    // The request is already waiting when the start comes due at 2000 ms. The gate is asked once
    // at that point, and the start is given up, not tried again later.
    quitGate.quitSentAt = 1900;
    scheduler.advance(20000);
    EXPECT_EQ(quitGate.asked, 1);
    EXPECT_TRUE(starter.started().isEmpty());
}

TEST_F(LauncherControllerTest, CloseBeforeTheWindowIsShownClosesAtOnce)
{
    // Without onShown() no browser has been requested, so there is nothing to wait for: the log
    // has no closeBrowser and the first answer is already true.
    controller.start();
    EXPECT_TRUE(closeQuery());
    EXPECT_EQ(take(), (QStringList{"hide", "window closing", "findWindowByTitle ZAV Updator", "CanClose true"}));
}

TEST_F(LauncherControllerTest, CloseWhileCreationIsStillRefusedClosesAtOnceAndStopsTheRetries)
{
    engine.refusals = 1000;
    controller.start();
    controller.onShown();
    scheduler.advance(1200);
    EXPECT_TRUE(closeQuery());
    // By 1200 ms attempts were made at 0, 500 and 1000. The count is taken after the close, so the
    // attempt otherwise due at 1500 would show up as a difference.
    const int attempts = engine.createAttempts();
    scheduler.advance(5000);
    EXPECT_EQ(engine.createAttempts(), attempts) << "no browser may be created behind the hidden window";
}

TEST_F(LauncherControllerTest, CloseWhileTheAcceptedBrowserIsOnItsWayClosesItOnArrival)
{
    controller.start();
    controller.onShown(); // accepted; onBrowserCreated not yet delivered
    take();
    EXPECT_FALSE(closeQuery());
    EXPECT_EQ(take(), (QStringList{"hide", "window closing", "closeBrowser (ignored)", "findWindowByTitle ZAV Updator",
                                   "CanClose false"}));

    // The close asked for earlier was ignored because no browser existed yet, so the controller
    // must ask again on arrival. Without that the browser would stay and the window would wait for
    // its end.
    engine.reportCreated();
    EXPECT_EQ(take(), QStringList{"closeBrowser"}) << "no loader page, no server selection";

    bool finalCanClose = false;
    view.onClose = [&] { finalCanClose = controller.onCloseRequested(); };
    engine.reportClosing();
    engine.reportClosed();
    EXPECT_TRUE(finalCanClose);
    // Goes well past the 250 ms selection delay to show that no selection was left pending.
    scheduler.advance(1000);
    EXPECT_EQ(selections, 0);
}

// Builds its own objects because it needs a real folder on disk in place of the fixture's
// programFolder.
TEST(LauncherControllerCreation, CacheIsClearedBeforeTheSettingsStep)
{
    const QString folder = freshWorkFolder(QStringLiteral("mainwindow-create")) + "/";
    QDir().mkpath(folder + "appdata/cache/sub");
    QFile file(folder + "appdata/cache/entry");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList log;
    FakeScheduler scheduler;
    FakeBrowserEngine engine(&log);
    FakeView view(log);
    FakeDesktop desktop(log);
    FakeProcessStarter starter;
    FakeParts parts(log);
    FakeQuitGate quitGate(scheduler);
    bool cacheClearedFirst = false;
    // Looks at the disk at the moment the settings are read, not after start() returns. The flag
    // stays false if the entry is still there or if the step never runs.
    parts.onReadSettings = [&] { cacheClearedFirst = !QFile::exists(folder + "appdata/cache/entry"); };
    LauncherController controller(view, engine, parts, parts, scheduler, quitGate, desktop, starter, folder);
    controller.start();
    EXPECT_TRUE(cacheClearedFirst);
    // Clearing removes the file entry but leaves the subfolder in place.
    EXPECT_TRUE(QDir(folder + "appdata/cache/sub").exists());
    QDir(folder).removeRecursively();
}

} // namespace

namespace {
enum class Close { No, BeforeRelease };

struct HeldStartCase
{
    const char *name;
    int64_t releasedAt; // virtual time of the release; the timer comes due at 2000
    Close close;
    int64_t startedAt;   // -1: no updater is started
};

void PrintTo(const HeldStartCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeldUpdaterStart : public LauncherControllerTest, public ::testing::WithParamInterface<HeldStartCase>
{
};
} // namespace

// The updater starts at the later of two moments, the release and the timer: released at 500 it
// starts at 2000, released at 9000 it starts at 9000. A close request before the release cancels
// it.
TEST_P(HeldUpdaterStart, WaitsForTheReleaseAndTheTimerBoth)
{
    // The fixture's own controller runs on the same scheduler and starts its updater through
    // starter. A separate starter keeps that start out of the counts below.
    FakeProcessStarter timedStarter(&scheduler);
    LauncherController held{view, engine, parts, parts, scheduler, quitGate, desktop, timedStarter, programFolder};
    // Browser events must go to the controller under test, not to the fixture's.
    engine.setLifecycleHandler(&held);
    held.holdUpdaterStart();
    held.start();
    held.onShown();
    engine.reportCreated();
    scheduler.advance(GetParam().releasedAt);
    if (GetParam().close == Close::BeforeRelease)
        held.onCloseRequested();
    held.releaseUpdaterStart();
    scheduler.advance(30000);

    if (GetParam().startedAt < 0) {
        EXPECT_TRUE(timedStarter.starts.empty());
    } else {
        ASSERT_EQ(timedStarter.starts.size(), 1u);
        EXPECT_EQ(timedStarter.starts[0].at, GetParam().startedAt);
        EXPECT_EQ(timedStarter.starts[0].program, "/opt/zav/update");
    }
    // held is destroyed when the test body ends, while the engine lives on in the fixture, so the
    // handler is pointed back at an object that outlasts the test body.
    engine.setLifecycleHandler(&controller);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldUpdaterStart,
    ::testing::Values(HeldStartCase{"released after the timer came due: at once", 9000, Close::No, 9000},
                      HeldStartCase{"released before the timer comes due: with it", 500, Close::No, 2000},
                      HeldStartCase{"closing when released: none", 9000, Close::BeforeRelease, -1}),
    NamedRows());
