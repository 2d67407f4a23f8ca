/*
 * Drives MainWindow through its start, close, resize and page events with fakes in place of the
 * view, browser engine, scheduler, desktop and process starter. The view, desktop and engine fakes
 * write to one shared list, so a test can compare the order of calls across them. Time moves when
 * a test calls advance, and work posted from an engine event waits for runPosted, which lets a
 * test look at the state between the event and its effect. take() empties the list, so each
 * comparison covers just the steps since the one before.
 */
#include "TestFiles.h"
#include "Desktop.h"
#include "FakeBrowserEngine.h"
#include "FakeScheduler.h"
#include "LauncherView.h"
#include "MainWindow.h"
#include "ProcessStarter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString programFolder = QStringLiteral("/opt/zav/");
// The doubled separator comes from joining a folder that ends in a slash with a path that begins
// with one.
const QString loaderUrl = QStringLiteral("file:///opt/zav//assets/loader.html");

class FakeView : public LauncherView
{
public:
    explicit FakeView(QStringList &log) : log(log) {}

    void setCaption(const QString &caption) override { log << "caption " + caption; }
    void hideWindow() override { log << QStringLiteral("hide"); }
    // The call is logged before onClose runs, so "requestClose" stands ahead of whatever the
    // nested close query logs. The check is needed because calling an empty std::function throws,
    // and most tests leave it empty.
    void requestClose() override
    {
        log << QStringLiteral("requestClose");
        if (onClose)
            onClose();
    }
    QSize outerSize() const override { return outer; }
    void setPanelWidth(int width) override { log << QStringLiteral("panel width %1").arg(width); }
    void setPanelHeight(int height) override { log << QStringLiteral("panel height %1").arg(height); }

    QStringList &log;
    QSize outer{1024, 700};
    std::function<void()> onClose;
};

class FakeDesktop : public Desktop
{
public:
    explicit FakeDesktop(QStringList &log) : log(log) {}

    // Returns updaterWindow whatever title is asked for; the title is checked through the log. The
    // default 0 stands for no window found, and the tests then expect no quit request.
    WindowId FindWindowByTitle(const QString &text) override
    {
        log << "FindWindowByTitle " + text;
        return updaterWindow;
    }
    void postQuitRequest(WindowId window) override { log << QStringLiteral("postQuitRequest %1").arg(window); }

    QStringList &log;
    WindowId updaterWindow = 0;
};

// Keeps its own list instead of the shared log, so a started program does not show up in the call
// sequences. A program without arguments is recorded without a trailing blank.
class FakeStarter : public ProcessStarter
{
public:
    void start(const QString &program, const QStringList &arguments) override
    {
        started << program + (arguments.isEmpty() ? QString() : " " + arguments.join(' '));
    }
    QStringList started;
};

class MainWindowTest : public ::testing::Test
{
protected:
    // The body runs after all members are built, so window exists by the time the engine gets its
    // address.
    MainWindowTest() { engine.setEventHandler(&window); }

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
        // The order matters: showing the window asks for the browser, reportCreated raises the
        // engine's event, and runPosted carries out what that event queued. The final take() drops
        // the start-up calls, so a test begins with an empty log.
        window.FormCreate();
        window.FormShow();
        engine.reportCreated();
        scheduler.runPosted();
        take();
    }

    // The user's close request, as the window delivers it.
    bool closeQuery()
    {
        // FormCloseQuery answers through its reference argument. The answer is logged after the
        // call, so "CanClose" ends the sequence of each request.
        bool canClose = false;
        window.FormCloseQuery(canClose);
        log << QStringLiteral("CanClose %1").arg(canClose ? "true" : "false");
        return canClose;
    }

    // Declaration order counts here: the fakes keep references to log, and window keeps working
    // with the fakes, so log comes first and window last. Destruction runs the other way round,
    // and the window goes before what it uses.
    QStringList log;
    FakeScheduler scheduler;
    FakeBrowserEngine engine{&log};
    FakeView view{log};
    FakeDesktop desktop{log};
    FakeStarter starter;
    int selections = 0;
    // Built by a lambda called on the spot, so the step can capture this and count in selections,
    // which is declared above it.
    MainWindowSteps steps = [this] {
        MainWindowSteps s;
        s.SelectPortalServer = [this] { ++selections; };
        return s;
    }();
    MainWindow window{view, engine, scheduler, desktop, starter, programFolder, steps};
};

TEST_F(MainWindowTest, CreationIsRetriedEvery500msUntilAcceptedThenLoaderAndSelection250msLater)
{
    // Three refusals mean that the fourth attempt is the accepted one.
    engine.refusals = 3;
    window.FormCreate();
    window.FormShow();
    EXPECT_EQ(engine.createAttempts(), 1);
    EXPECT_TRUE(window.Timer1.isEnabled());

    scheduler.advance(499);
    EXPECT_EQ(engine.createAttempts(), 1);
    // The first attempt came with FormShow, so attempts 2, 3 and 4 fall at 500, 1000 and 1500 ms.
    // Each pass steps 1 ms onto the mark and then 499 ms to just before the next, which would
    // reveal a retry that comes early or twice.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        scheduler.advance(1);
        EXPECT_EQ(engine.createAttempts(), attempt) << "at " << scheduler.now() << " ms";
        scheduler.advance(499);
    }
    EXPECT_FALSE(window.Timer1.isEnabled()) << "an accepted request ends the retries";
    scheduler.advance(5000);
    EXPECT_EQ(engine.createAttempts(), 4);
    take();

    engine.reportCreated();
    EXPECT_TRUE(take().isEmpty()) << "the engine's event only posts";
    scheduler.runPosted();
    EXPECT_EQ(take(), QStringList{"LoadURL " + loaderUrl});
    EXPECT_TRUE(window.inittimer.isEnabled());

    // The delay counts from the posted work that loads the page: nothing at 249 ms, the selection
    // at 250 ms. The long advance afterwards shows that the timer does not fire again.
    scheduler.advance(249);
    EXPECT_EQ(selections, 0);
    scheduler.advance(1);
    EXPECT_EQ(selections, 1);
    EXPECT_FALSE(window.inittimer.isEnabled());
    scheduler.advance(5000);
    EXPECT_EQ(selections, 1);
}

TEST_F(MainWindowTest, RetriesStopWhenARefusalComesFromAnExistingBrowser)
{
    // The refusal at FormShow starts the retries. The attempt at 500 ms meets an engine that
    // already has a browser, and it has to be the last one.
    engine.refusals = 1;
    window.FormShow();
    engine.initialized = true; // a browser exists, so the refusal is not the engine being unready
    scheduler.advance(500);
    EXPECT_EQ(engine.createAttempts(), 2);
    EXPECT_FALSE(window.Timer1.isEnabled());
    scheduler.advance(2000);
    EXPECT_EQ(engine.createAttempts(), 2);
}

TEST(MainWindowLoaderPage, AddressKeepsTheFolderAsItIsWithTheSeparatorDoubled)
{
    const struct
    {
        QString folder;
        QString url;
    } cases[] = {
        {"/opt/zav/", "file:///opt/zav//assets/loader.html"},
        {"/", "file:////assets/loader.html"},
        {"/home/anna/My Apps/zav ü/", "file:///home/anna/My Apps/zav ü//assets/loader.html"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainWindow::loaderPageUrl(c.folder), c.url) << c.folder.toStdString();
}

TEST_F(MainWindowTest, CloseSequenceRunsInOrderAndTheWindowClosesOnlyAfterTheBrowserIsGone)
{
    desktop.updaterWindow = 77;
    startRunning();
    bool finalCanClose = false;
    // Plays the real window's part: a request to close leads to a close query, whose answer
    // decides whether the window may go.
    view.onClose = [&] {
        window.FormCloseQuery(finalCanClose);
        log << QStringLiteral("CanClose %1").arg(finalCanClose ? "true" : "false");
    };

    // The first request is refused because the browser still exists. It hides the window, starts
    // closing the browser and asks the updater to quit.
    EXPECT_FALSE(closeQuery());
    EXPECT_EQ(take(), (QStringList{"hide", "CloseBrowser force=true", "FindWindowByTitle ZAV Updator",
                                   "postQuitRequest 77", "CanClose false"}));
    EXPECT_TRUE(window.closing());

    // Delay keeps the engine from finishing its close at once. The panel is removed later, from
    // posted work and not inside the engine's event.
    EXPECT_EQ(engine.reportClose(), CloseBrowserAction::Delay);
    EXPECT_TRUE(take().isEmpty());
    scheduler.runPosted();
    EXPECT_EQ(take(), QStringList{"destroyHostPanel"});

    // canClose turns true inside the event itself, but the window is asked to close again only
    // from posted work. That second query looks for the updater once more before it agrees.
    engine.reportBeforeClose();
    EXPECT_TRUE(window.canClose());
    EXPECT_TRUE(take().isEmpty()) << "the close request is posted, not made inside the engine's event";
    scheduler.runPosted();
    EXPECT_EQ(take(), (QStringList{"requestClose", "FindWindowByTitle ZAV Updator", "postQuitRequest 77",
                                   "CanClose true"}));
    EXPECT_TRUE(finalCanClose);
}

TEST_F(MainWindowTest, SecondCloseRequestDuringTheSequenceChangesNothingButAsksTheUpdaterAgain)
{
    desktop.updaterWindow = 5;
    startRunning();
    closeQuery();
    take();

    // Neither "hide" nor "CloseBrowser" appears a second time, because the closing sequence is
    // already under way. The search for the updater belongs to each query, so it is repeated.
    EXPECT_FALSE(closeQuery());
    EXPECT_EQ(take(), (QStringList{"FindWindowByTitle ZAV Updator", "postQuitRequest 5", "CanClose false"}));

    engine.reportClose();
    scheduler.runPosted();
    EXPECT_FALSE(closeQuery()) << "still waiting for the engine's last event";
    // The panel goes once, whatever happens in between.
    CloseBrowserAction again = CloseBrowserAction::Close;
    // Raises the close event a second time. The log since the last take() covers both events, so a
    // count of 1 proves that the second one removed no panel.
    engine.events->OnClose(again);
    scheduler.runPosted();
    EXPECT_EQ(take().count("destroyHostPanel"), 1);
}

TEST_F(MainWindowTest, UpdaterIsAskedToQuitOnlyWhenItsWindowIsFound)
{
    const struct
    {
        Desktop::WindowId found;
        QStringList expected;
    } cases[] = {
        {0, {"FindWindowByTitle ZAV Updator", "CanClose false"}},
        {4242, {"FindWindowByTitle ZAV Updator", "postQuitRequest 4242", "CanClose false"}},
    };
    startRunning();
    closeQuery(); // the first request also hides and closes; only the updater part is compared below
    for (const auto &c : cases) {
        desktop.updaterWindow = c.found;
        // Drops what the previous query logged, so each row is compared with its own request
        // alone.
        take();
        closeQuery();
        EXPECT_EQ(take(), c.expected) << c.found;
    }
}

TEST_F(MainWindowTest, PopupsForNewTabsAndWindowsAreCancelledAndNothingElseIs)
{
    // The index is the disposition's number: 4 to 7 are cancelled, 0 to 3 and 8 to 10 go through.
    // Going one past either end of the cancelled range catches a wrong bound.
    const bool cancelled[] = {false, false, false, false, true, true, true, true, false, false, false};
    for (int value = 0; value <= 10; ++value) {
        bool result = !cancelled[value]; // starts at the wrong answer so the handler must write it
        window.OnBeforePopup(QStringLiteral("https://example.com/"), WindowOpenDisposition(value), true, result);
        EXPECT_EQ(result, cancelled[value]) << "disposition " << value;
    }
    EXPECT_TRUE(take().isEmpty()) << "the decision touches nothing else";
}

TEST_F(MainWindowTest, ContextMenuIsEmptied)
{
    struct Model : ContextMenuModel
    {
        int clears = 0;
        void clear() override { ++clears; }
    } model;
    window.OnBeforeContextMenu(model);
    EXPECT_EQ(model.clears, 1);
}

TEST_F(MainWindowTest, MaximizedSizeSetsThePanelToTheOuterSizeWidthFirst)
{
    // Unequal sides show a swap of width and height. Of the five size types only 2 acts, and the
    // log's order proves that the width is set before the height.
    view.outer = QSize(1300, 900);
    const struct
    {
        int sizeType;
        QStringList expected;
    } cases[] = {
        {0, {}},
        {1, {}},
        {2, {"panel width 1300", "panel height 900"}},
        {3, {}},
        {4, {}},
    };
    for (const auto &c : cases) {
        window.sizeMove(c.sizeType);
        EXPECT_EQ(take(), c.expected) << "size type " << c.sizeType;
    }
}

TEST_F(MainWindowTest, MovesAndRestoreTellTheEngineAndAMoveThenSavesTheSize)
{
    int saves = 0;
    // The fixture's steps have no save step, so this test builds a second window over the same
    // fakes and calls it directly. The save must follow the engine's notice after windowMoved, and
    // must not happen for windowMoving or a restore.
    MainWindowSteps withSave;
    withSave.saveSizeOnMove = [&] {
        log << QStringLiteral("save size");
        ++saves;
    };
    MainWindow moving(view, engine, scheduler, desktop, starter, programFolder, withSave);
    engine.initialized = true;

    moving.windowMoved();
    EXPECT_EQ(take(), (QStringList{"NotifyMoveOrResizeStarted", "save size"}));
    moving.windowMoving();
    EXPECT_EQ(take(), QStringList{"NotifyMoveOrResizeStarted"});
    moving.ApplicationEvents1Restore();
    EXPECT_EQ(take(), QStringList{"NotifyMoveOrResizeStarted"});
}

TEST_F(MainWindowTest, OwnMenuLoopSetsTheModalLoopFlagAndAShortcutMenuLeavesItAlone)
{
    // An argument of 1 stands for a shortcut menu and 0 for the window's own menu. The final log
    // holds just two writes, so the shortcut calls do not even write the flag's present value
    // again.
    window.enterMenuLoop(1);
    EXPECT_TRUE(take().isEmpty());
    window.enterMenuLoop(0);
    EXPECT_TRUE(engine.osmodalLoop);
    window.exitMenuLoop(1);
    EXPECT_TRUE(engine.osmodalLoop);
    window.exitMenuLoop(0);
    EXPECT_FALSE(engine.osmodalLoop);
    EXPECT_EQ(take(), (QStringList{"OsmodalLoop true", "OsmodalLoop false"}));
}

TEST_F(MainWindowTest, UpdaterStartsOnceAbout2sAfterCreation)
{
    // The timer already runs from construction, as neither FormCreate nor FormShow has been
    // called. The start falls at 2000 ms, and 20 more seconds bring no second one.
    EXPECT_TRUE(window.updtimer.isEnabled());
    scheduler.advance(1999);
    EXPECT_TRUE(starter.started.isEmpty());
    scheduler.advance(1);
    EXPECT_EQ(starter.started, QStringList{"/opt/zav/update"});
    scheduler.advance(20000);
    EXPECT_EQ(starter.started.size(), 1);
}

TEST_F(MainWindowTest, PageEventsReachTheMainThreadQueuedInArrivalOrder)
{
    QStringList handled;
    MainWindowSteps bridge;
    bridge.Chromium1ConsoleMessage = [&](const QString &message) { handled << "console " + message; };
    bridge.Chromium1LoadEnd = [&](const std::optional<QString> &url) {
        handled << "load end " + url.value_or(QStringLiteral("<no main frame>"));
    };
    MainWindow hosting(view, engine, scheduler, desktop, starter, programFolder, bridge);

    engine.frame.url = QStringLiteral("https://portal/a");
    bool consoleHandled = false;
    hosting.OnConsoleMessage(QStringLiteral("first"), QStringLiteral("https://portal/a"), 1, consoleHandled);
    hosting.OnLoadEnd(false, 200);
    engine.frame.url = QStringLiteral("https://portal/b"); // the page moves on before the main thread runs
    // Without a main frame there is no address to pass on, so the step receives an empty optional,
    // which the test writes as "<no main frame>".
    engine.hasMainFrame = false;
    hosting.OnLoadEnd(true, 200);
    hosting.OnConsoleMessage(QStringLiteral("Console::{\"action\":\"print\"}"), {}, 9, consoleHandled);
    EXPECT_TRUE(handled.isEmpty()) << "nothing runs inside the engine's callback";
    EXPECT_FALSE(consoleHandled);

    scheduler.runPosted();
    EXPECT_EQ(handled, (QStringList{"console first", "load end https://portal/a", "load end <no main frame>",
                                    "console Console::{\"action\":\"print\"}"}));
}

TEST_F(MainWindowTest, CloseBeforeTheWindowIsShownClosesAtOnce)
{
    // FormShow has not run, so no browser was asked for. There is nothing to wait for, and the
    // first query already allows the close without a CloseBrowser call.
    window.FormCreate();
    EXPECT_TRUE(closeQuery());
    EXPECT_EQ(take(), (QStringList{"hide", "FindWindowByTitle ZAV Updator", "CanClose true"}));
}

TEST_F(MainWindowTest, CloseWhileCreationIsStillRefusedClosesAtOnceAndStopsTheRetries)
{
    // More refusals than the test can use up, so the retries would go on for the whole run. By
    // 1200 ms attempts were due at 0, 500 and 1000 ms, and after the close the count must stand
    // still.
    engine.refusals = 1000;
    window.FormCreate();
    window.FormShow();
    scheduler.advance(1200);
    EXPECT_TRUE(closeQuery());
    const int attempts = engine.createAttempts();
    scheduler.advance(5000);
    EXPECT_EQ(engine.createAttempts(), attempts) << "no browser may be created behind the hidden window";
}

TEST_F(MainWindowTest, CloseWhileTheAcceptedBrowserIsOnItsWayClosesItOnArrival)
{
    window.FormCreate();
    window.FormShow(); // accepted; OnAfterCreated not yet raised
    take();
    EXPECT_FALSE(closeQuery());
    // The engine ignores this close because its browser does not exist yet, which is why the
    // window has to repeat it on arrival. The query is refused since a browser is still to come.
    EXPECT_EQ(take(), (QStringList{"hide", "CloseBrowser force=true (ignored)", "FindWindowByTitle ZAV Updator",
                                   "CanClose false"}));

    engine.reportCreated();
    scheduler.runPosted();
    EXPECT_EQ(take(), QStringList{"CloseBrowser force=true"}) << "no loader page, no server selection";
    EXPECT_FALSE(window.inittimer.isEnabled());

    // From here the usual sequence applies: the engine's two close events, each followed by its
    // posted work, lead to a query that agrees.
    bool finalCanClose = false;
    view.onClose = [&] { window.FormCloseQuery(finalCanClose); };
    engine.reportClose();
    scheduler.runPosted();
    engine.reportBeforeClose();
    scheduler.runPosted();
    EXPECT_TRUE(finalCanClose);
    scheduler.advance(1000);
    EXPECT_EQ(selections, 0);
}

TEST(MainWindowCreation, CacheIsClearedBeforeTheSettingsStep)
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
    FakeStarter starter;
    MainWindowSteps steps;
    // Starts false so that the test also fails if the settings step is not called at all.
    bool cacheClearedFirst = false;
    // Looks at the disk while FormCreate is still running. A check made afterwards could not tell
    // whether the cache was cleared before or after this step.
    steps.readSettingsAndSize = [&] { cacheClearedFirst = !QFile::exists(folder + "appdata/cache/entry"); };
    MainWindow window(view, engine, scheduler, desktop, starter, folder, steps);
    window.FormCreate();
    EXPECT_TRUE(cacheClearedFirst);
    EXPECT_TRUE(QDir(folder + "appdata/cache/sub").exists());
    EXPECT_FALSE(window.canClose());
    EXPECT_FALSE(window.closing());
    QDir(folder).removeRecursively();
}

} // namespace
