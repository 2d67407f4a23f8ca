#include "desktop/Desktop.h"
#include "FakeQuitGate.h"
#include "FakeScheduler.h"
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "download/PackageSource.h"
#include "desktop/ProcessStarter.h"
#include "loop/Scheduler.h"
#include "driver/InstallTrial.h"
#include "driver/UpdateDriver.h"
#include "driver/UpdaterView.h"
#include "ui/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <csignal>

#include <algorithm>
#include <functional>
#include <deque>
#include <map>
#include <vector>

namespace {
struct Event
{
    int64_t at;
    QString what;
    bool operator==(const Event &other) const { return at == other.at && what == other.what; }
};

std::ostream &operator<<(std::ostream &os, const Event &e)
{
    return os << e.at << ":" << e.what.toStdString();
}

// Everything the driver does to the outside, in one time-stamped log.
struct World : UpdaterView, PackageSource, Desktop, ProcessStarter, InstallTrial
{
    FakeScheduler clock;
    FakeQuitGate quitGate{clock};
    std::vector<Event> log;
    int64_t downloadMs = 300;
    bool downloadSucceeds = true;
    QString refusal; // what the download gives the status line when it fails
    WindowId launcherWindow = 0x4200007;
    QStringList fetched;

    void note(const QString &what) { log.push_back({clock.now(), what}); }

    void showOffer() override { note("offer"); }
    // The texts the window shows for each step.
    void showStep(Step step) override { note("status " + UpdaterWindow::stepText(step)); }
    void showRefusal(const QString &text) override { note("status " + text); }
    void setButtonEnabled(bool enabled) override { note(enabled ? "button on" : "button off"); }
    void setProgress(qint64 received, qint64 total) override { note(QStringLiteral("progress %1/%2").arg(received).arg(total)); }
    void showFailureMessage() override { note("failure box"); }

    // The package arrives downloadMs later, as the real download's end comes back: one call on the
    // main thread, with the loop running meanwhile.
    void fetch(const QString &url, const QString &signature, const QString &version, const QString &target,
               Done done, Progress progress) override
    {
        fetched = {url, signature, version, target};
        progress(0, 0);
        arrival = clock.startRepeating(int(downloadMs), [this, done] {
            clock.stop(arrival);
            note(downloadSucceeds ? "downloaded" : "download failed");
            done(downloadSucceeds, refusal);
        });
    }
    Scheduler::TimerId arrival = 0;

    WindowId findWindowByTitle(const QString &text) override
    {
        note("find " + text);
        return launcherWindow;
    }
    void postQuitRequest(WindowId window) override
    {
        note(QStringLiteral("quit request %1").arg(window, 0, 16));
        if (launcherStarted && stops == Stops::OnQuitRequest)
            launcherStopped = true;
    }

    void start(const QString &program, const QStringList &arguments) override
    {
        note("start " + (QStringList{program} + arguments).join(' '));
        if (arguments.contains("--roll-back"))
            rollbackStartedAt = clock.now();
    }

    // The install's trial. The stage as the script's marks show it at each moment: installing until
    // installedAt, then on trial until the new launcher confirms (confirmedAt) or the rollback started
    // by the driver has run for rollbackMs. The trial's deadline is 60 s after the relaunch (at 1000 +
    // 7000 in these tests), unless set.
    int64_t installedAt = 2000;
    int64_t confirmedAt = -1;     // -1: never
    bool installRefused = false;  // the script ended without installing
    int64_t rollbackMs = 400;
    int64_t rollbackStartedAt = -1;
    int64_t deadline = 68000;
    // The started launcher: it ends at launcherEndsAt, or on the quit request or signal that stops it.
    int64_t launcherEndsAt = -1;
    enum class Stops { OnQuitRequest, OnTerminate, OnKill, Never };
    Stops stops = Stops::OnQuitRequest;
    bool launcherStarted = false;
    bool launcherStopped = false;
    bool otherLauncherRuns = false; // a launcher of the folder that this updater did not start
    bool closedEarly = false;       // the new launcher's user closed its window before a page

    Look look(const QString &version) override
    {
        EXPECT_EQ(version, "9.9");
        Look l;
        const int64_t now = clock.now();
        l.startedLauncherRuns =
            launcherStarted && !launcherStopped && (launcherEndsAt < 0 || now < launcherEndsAt);
        l.folderLauncherRuns = l.startedLauncherRuns || otherLauncherRuns;
        if (installRefused)
            l.stage = Stage::NotInstalled;
        else if (now < installedAt)
            l.stage = Stage::Installing;
        else if (rollbackStartedAt >= 0)
            l.stage = now < rollbackStartedAt + rollbackMs ? Stage::Installing : Stage::RolledBack;
        else if (confirmedAt >= 0 && now >= confirmedAt)
            l.stage = Stage::Confirmed;
        else
            l.stage = Stage::OnTrial;
        l.secondsLeft = (deadline - now + 999) / 1000;
        l.closedEarly = closedEarly && l.stage == Stage::OnTrial;
        return l;
    }
    void startLauncher(const QString &program) override
    {
        note("start " + program);
        launcherStarted = true;
    }
    void signalLauncher(int signalNumber) override
    {
        note(signalNumber == SIGTERM ? "terminate" : signalNumber == SIGKILL ? "kill" : "signal");
        if ((signalNumber == SIGTERM && stops == Stops::OnTerminate) ||
            (signalNumber == SIGKILL && (stops == Stops::OnTerminate || stops == Stops::OnKill)))
            launcherStopped = true;
    }

    std::vector<Event> eventsFrom(int64_t at) const
    {
        std::vector<Event> result;
        std::copy_if(log.begin(), log.end(), std::back_inserter(result), [at](const Event &e) { return e.at >= at; });
        return result;
    }
};

const QString Folder = QStringLiteral("/opt/zav/");

HttpResponse manifest(const char *body)
{
    HttpResponse response;
    response.ok = true;
    response.body = body;
    return response;
}

const HttpResponse Offer =
    manifest(R"({"status":"200","version":"9.9","url":"http://127.0.0.1/update.zip","signature":"c2ln"})");

// The driver once the manifest has offered a package. The manifest request itself is never made: its
// answer is delivered as the check would deliver it.
struct Fixture
{
    World world;
    HttpClient unusedClient{HttpClientOptions()};
    UpdateDriver driver{world,
                        {world.clock, world.quitGate, unusedClient, world, world, world, world, Folder,
                         QStringLiteral("http://127.0.0.1/upd.json")},
                        [this] { endProgram(); }};

    // As the real end does: the loop stops, and no timer ticks afterwards.
    void endProgram()
    {
        world.note("end");
        world.clock.endLoop();
    }

    Fixture()
    {
        world.quitGate.onTaken = [this] { world.note("quit request taken"); };
        driver.onManifestReceived(Offer);
        world.log.clear();
    }
};

struct TimingCase
{
    const char *name;
    int64_t downloadMs;
    int64_t installAt; // after the click
};

class InstallTiming : public ::testing::TestWithParam<TimingCase>
{
};
} // namespace

TEST_P(InstallTiming, InstallsAtTheFirstTickAfterTheDownloadAndRelaunchesSevenSecondsLater)
{
    Fixture f;
    f.world.downloadMs = GetParam().downloadMs;
    f.world.installedAt = 0;
    f.world.confirmedAt = 0; // the new launcher confirms at once: the first look ends the program
    f.world.clock.advance(500); // the user reads the offer first
    f.driver.onInstallClicked();
    f.world.clock.advance(20000);

    const int64_t install = 500 + GetParam().installAt;
    const std::vector<Event> expected{
        {500, "button off"},
        {500, "status Скачивание..."},
        {500, "progress 0/0"},
        {500 + GetParam().downloadMs, "downloaded"},
        {install, "status Установка..."},
        {install, "find ZAV Launcher"},
        {install, "quit request 4200007"},
        {install, "start /bin/sh /opt/zav/unzip.sh --trial 67 9.9"},
        {install + 7000, "status Запуск..."},
        {install + 7000, "start /opt/zav/zav"},
        {install + 7250, "end"},
    };
    EXPECT_EQ(f.world.log, expected);
    EXPECT_EQ(f.world.fetched, (QStringList{"http://127.0.0.1/update.zip", "c2ln", "9.9", "/opt/zav/update.zip"}));
    EXPECT_FALSE(f.driver.installTimer().isEnabled());
    EXPECT_FALSE(f.driver.relaunchTimer().isEnabled());
    EXPECT_FALSE(f.driver.trialPollTimer().isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, InstallTiming,
    ::testing::Values(TimingCase{"QuickTheRegularTickASecondAfterTheClick", 300, 1000},
                      TimingCase{"DueJustAsTheDownloadEnds", 1000, 1000},
                      TimingCase{"SlowTheMissedTickComesAtOnce", 3000, 3000},
                      TimingCase{"SlowPastSeveralTicks", 4700, 4700}),
    NamedRows());

struct PendingQuitCase
{
    const char *name;
    int64_t downloadMs;
    int64_t quitSentAt;             // after the click
    std::vector<Event> fromQuitSent; // what happens from then on
};

void PrintTo(const PendingQuitCase &c, std::ostream *os)
{
    *os << c.name;
}

class PendingQuit : public ::testing::TestWithParam<PendingQuitCase>
{
};

TEST_P(PendingQuit, IsTakenBeforeTheTickThatWouldInstallOrRelaunch)
{
    Fixture f;
    f.world.downloadMs = GetParam().downloadMs;
    f.world.quitGate.quitSentAt = GetParam().quitSentAt;
    f.driver.onInstallClicked();
    f.world.clock.advance(60000);
    EXPECT_EQ(f.world.eventsFrom(GetParam().quitSentAt), GetParam().fromQuitSent);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, PendingQuit,
    ::testing::Values(
        PendingQuitCase{"BeforeTheInstallTick", 300, 800, {{1000, "quit request taken"}}},
        PendingQuitCase{"BeforeTheDownloadEndsPastItsTick", 2500, 2400,
                        {{2500, "downloaded"}, {2500, "quit request taken"}}},
        PendingQuitCase{"DuringTheDownloadPastTwoTicks", 5000, 2500,
                        {{5000, "downloaded"}, {5000, "quit request taken"}}},
        PendingQuitCase{"BeforeTheRelaunchTick", 300, 7900, {{8000, "quit request taken"}}},
        PendingQuitCase{"EarlyInTheSevenSeconds", 300, 4000, {{8000, "quit request taken"}}}),
    NamedRows());

TEST(UpdateDriver, PostsNoQuitRequestWhenTheLauncherIsNotFound)
{
    Fixture f;
    f.world.launcherWindow = 0;
    f.driver.onInstallClicked();
    f.world.clock.advance(1000);
    const std::vector<Event> expected{
        {1000, "status Установка..."},
        {1000, "find ZAV Launcher"},
        {1000, "start /bin/sh /opt/zav/unzip.sh --trial 67 9.9"},
    };
    EXPECT_EQ(f.world.eventsFrom(1000), expected);
    f.world.confirmedAt = 0;
    f.world.clock.advance(7250);
    EXPECT_EQ(f.world.log.back(), (Event{8250, "end"}));
}

TEST(UpdateDriver, AFailedDownloadShowsTheBoxAndStopsForGood)
{
    Fixture f;
    f.world.downloadSucceeds = false;
    f.world.downloadMs = 2500;
    f.driver.onInstallClicked();
    f.world.clock.advance(60000);

    const std::vector<Event> expected{
        {0, "button off"},
        {0, "status Скачивание..."},
        {0, "progress 0/0"},
        {2500, "download failed"},
        {2500, "failure box"},
    };
    EXPECT_EQ(f.world.log, expected); // no install, no quit request, no script, no relaunch, button stays off
    EXPECT_FALSE(f.driver.downloadOk());
    EXPECT_TRUE(f.driver.downloadFailed());
    EXPECT_FALSE(f.driver.installTimer().isEnabled());
}

// A package refused as not the one on offer says why in the status line, before the box.
TEST(UpdateDriver, ARefusedPackageShowsItsRefusalInTheStatusLine)
{
    Fixture f;
    f.world.downloadSucceeds = false;
    f.world.refusal = "package signed as 1.0";
    f.driver.onInstallClicked();
    f.world.clock.advance(60000);

    const std::vector<Event> expected{
        {0, "button off"},
        {0, "status Скачивание..."},
        {0, "progress 0/0"},
        {300, "download failed"},
        {300, "status package signed as 1.0"},
        {300, "failure box"},
    };
    EXPECT_EQ(f.world.log, expected);
    EXPECT_TRUE(f.driver.downloadFailed());
}

namespace {
struct AnswerCase
{
    const char *name;
    HttpResponse answer;
    int64_t quitSentAt; // -1: none waits
    std::vector<Event> expected;
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class ManifestAnswer : public ::testing::TestWithParam<AnswerCase>
{
};
} // namespace

TEST_P(ManifestAnswer, EndsStaysUnseenOrOffers)
{
    World world;
    world.quitGate.quitSentAt = GetParam().quitSentAt;
    world.quitGate.onTaken = [&] { world.note("quit request taken"); };
    HttpClient unusedClient{HttpClientOptions()};
    UpdateDriver driver{world,
                        {world.clock, world.quitGate, unusedClient, world, world, world, world, Folder,
                         QStringLiteral("http://127.0.0.1/upd.json")},
                        [&] { world.note("end"); }};
    world.clock.advance(100);
    driver.onManifestReceived(GetParam().answer);
    world.clock.advance(60000);
    EXPECT_EQ(world.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ManifestAnswer,
    ::testing::Values(AnswerCase{"FailedRequestEnds", HttpResponse{}, -1, {{100, "end"}}},
                      AnswerCase{"SameVersionEnds", manifest(R"({"status":"200","version":"0.0","url":"u"})"), -1,
                                 {{100, "end"}}},
                      AnswerCase{"NothingPublishedStaysUnseen", manifest(R"({"status":"404"})"), -1, {}},
                      AnswerCase{"AnotherVersionIsOffered", Offer, -1, {{100, "offer"}}},
                      AnswerCase{"AQuitWaitingWithTheAnswerWinsOverTheOffer", Offer, 50,
                                 {{100, "quit request taken"}}}),
    NamedRows());

TEST(UpdateDriver, ClosingTheWindowEndsTheProgramAndNoLaterStepRuns)
{
    Fixture f;
    f.driver.onInstallClicked();
    f.world.clock.advance(1000 + 3000);
    f.driver.onWindowClosed();
    f.world.clock.advance(60000);
    EXPECT_EQ(f.world.log.back(), (Event{4000, "end"})) << "no relaunch after the close";
}

namespace {
// The trial after the relaunch. The click comes at 0, the install at 1000, the relaunch at 8000; the
// trial's deadline is 68000 unless the case moves it.
struct TrialCase
{
    const char *name;
    std::function<void(World &)> setUp;
    std::vector<Event> fromRelaunch;
};

void PrintTo(const TrialCase &c, std::ostream *os)
{
    *os << c.name;
}

class Trial : public ::testing::TestWithParam<TrialCase>
{
};

const Event Relaunched[] = {{8000, "status Запуск..."}, {8000, "start /opt/zav/zav"}};

std::vector<Event> afterRelaunch(std::vector<Event> events)
{
    events.insert(events.begin(), std::begin(Relaunched), std::end(Relaunched));
    return events;
}
} // namespace

TEST_P(Trial, EndsWhenConfirmedAndRollsBackOtherwise)
{
    Fixture f;
    GetParam().setUp(f.world);
    f.driver.onInstallClicked();
    f.world.clock.advance(200000);
    EXPECT_EQ(f.world.eventsFrom(8000), GetParam().fromRelaunch);
    EXPECT_EQ(f.world.clock.runningTimers(), 0u) << "a timer outlived the end";
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Trial,
    ::testing::Values(
        TrialCase{"ConfirmedAfterThreeSeconds", [](World &w) { w.confirmedAt = 11000; },
                  afterRelaunch({{11000, "end"}})},
        TrialCase{"TheLauncherEndsBeforeAPage",
                  [](World &w) { w.launcherEndsAt = 9000; },
                  afterRelaunch({{9000, "status Возврат прежней версии..."},
                                 {9000, "start /bin/sh /opt/zav/unzip.sh --roll-back"},
                                 {9500, "start /opt/zav/zav"},
                                 {9500, "end"}})},
        TrialCase{"ItsUserClosesTheWindowBeforeAPageThePreviousVersionIsPutBackButNotStarted",
                  [](World &w) {
                      w.launcherEndsAt = 9000;
                      w.closedEarly = true;
                  },
                  afterRelaunch({{9000, "status Возврат прежней версии..."},
                                 {9000, "start /bin/sh /opt/zav/unzip.sh --roll-back"},
                                 {9500, "end"}})},
        TrialCase{"NoPageByTheDeadlineTheWindowIsAskedToQuit", [](World &) {},
                  afterRelaunch({{68000, "status Возврат прежней версии..."},
                                 {68000, "find ZAV Launcher"},
                                 {68000, "quit request 4200007"},
                                 {68250, "start /bin/sh /opt/zav/unzip.sh --roll-back"},
                                 {68750, "start /opt/zav/zav"},
                                 {68750, "end"}})},
        TrialCase{"ALauncherWithoutAWindowIsTerminatedAtOnce",
                  [](World &w) {
                      w.launcherWindow = 0;
                      w.stops = World::Stops::OnTerminate;
                  },
                  afterRelaunch({{68000, "status Возврат прежней версии..."},
                                 {68000, "find ZAV Launcher"},
                                 {68000, "terminate"},
                                 {68250, "start /bin/sh /opt/zav/unzip.sh --roll-back"},
                                 {68750, "start /opt/zav/zav"},
                                 {68750, "end"}})},
        TrialCase{"ALauncherThatIgnoresTheRequestAndTheTerminationIsKilled",
                  [](World &w) { w.stops = World::Stops::OnKill; },
                  afterRelaunch({{68000, "status Возврат прежней версии..."},
                                 {68000, "find ZAV Launcher"},
                                 {68000, "quit request 4200007"},
                                 {71000, "terminate"},
                                 {74000, "kill"},
                                 {74250, "start /bin/sh /opt/zav/unzip.sh --roll-back"},
                                 {74750, "start /opt/zav/zav"},
                                 {74750, "end"}})},
        TrialCase{"ALauncherThatCannotBeStoppedLeavesTheRollbackToTheNextStart",
                  [](World &w) { w.stops = World::Stops::Never; },
                  afterRelaunch({{68000, "status Возврат прежней версии..."},
                                 {68000, "find ZAV Launcher"},
                                 {68000, "quit request 4200007"},
                                 {71000, "terminate"},
                                 {74000, "kill"},
                                 {78000, "end"}})},
        TrialCase{"AnotherLauncherOfTheFolderRunsTheTrialAndConfirms",
                  [](World &w) {
                      w.launcherEndsAt = 9000;
                      w.otherLauncherRuns = true;
                      w.confirmedAt = 20000;
                  },
                  afterRelaunch({{20000, "end"}})},
        TrialCase{"ASlowInstallMovesTheDeadline",
                  [](World &w) {
                      w.installedAt = 30000;
                      w.deadline = 90000;
                  },
                  afterRelaunch({{90000, "status Возврат прежней версии..."},
                                 {90000, "find ZAV Launcher"},
                                 {90000, "quit request 4200007"},
                                 {90250, "start /bin/sh /opt/zav/unzip.sh --roll-back"},
                                 {90750, "start /opt/zav/zav"},
                                 {90750, "end"}})},
        TrialCase{"TheInstallWasRefusedNothingToWatch", [](World &w) { w.installRefused = true; },
                  afterRelaunch({{8250, "end"}})},
        TrialCase{"AnInstallStillUnfinishedSixtySecondsAfterTheRelaunchIsLeft",
                  [](World &w) { w.installedAt = 1000000; }, afterRelaunch({{68000, "end"}})}),
    NamedRows());

TEST(UpdateDriver, AQuitDuringTheTrialEndsTheProgramAtOnceAndLeavesTheTrialToTheLaunchers)
{
    // A quit request waiting when the rollback would start wins over it; closing the window ends the
    // program between two looks.
    {
        Fixture f;
        f.world.quitGate.quitSentAt = 30000;
        f.driver.onInstallClicked();
        f.world.clock.advance(200000);
        EXPECT_EQ(f.world.eventsFrom(9000), (std::vector<Event>{{68000, "quit request taken"}}));
    }
    {
        Fixture f;
        f.driver.onInstallClicked();
        f.world.clock.advance(30000);
        f.driver.onWindowClosed();
        f.world.clock.advance(200000);
        EXPECT_EQ(f.world.eventsFrom(9000), (std::vector<Event>{{30000, "end"}}));
        EXPECT_EQ(f.world.rollbackStartedAt, -1);
    }
}
