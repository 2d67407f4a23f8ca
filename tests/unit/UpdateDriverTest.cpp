#include "FakeInstallFolder.h"
#include "FakeQuitGate.h"
#include "FakeScheduler.h"
#include "FakeUpdaterView.h"
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "UpdateEvents.h"
#include "download/PackageSource.h"
#include "driver/UpdateDriver.h"
#include "rollout/OutcomeReport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>
#include <memory>
#include <utility>

namespace {
using Event = UpdateEvent;

// The package arrives downloadMs after the fetch, as the real download's end comes back: one call
// on the main thread, with the loop running meanwhile.
class FakePackageSource : public PackageSource
{
public:
    FakePackageSource(FakeScheduler &clock, UpdateEvents &events) : m_clock(clock), m_events(events) {}

    void fetch(const QString &url, const QString &signature, const QString &version, const QString &target,
               Done done, Progress progress) override
    {
        fetched = {url, signature, version, target};
        progress(0, 0);
        m_arrival = m_clock.startRepeating(int(downloadMs), [this, done] {
            m_clock.stop(m_arrival);
            m_events.note(succeeds ? "downloaded" : "download failed");
            done(succeeds, refusal);
        });
    }

    int64_t downloadMs = 300;
    bool succeeds = true;
    QString refusal; // what the download gives the status line when it fails
    QStringList fetched;

private:
    FakeScheduler &m_clock;
    UpdateEvents &m_events;
    Scheduler::TimerId m_arrival = 0;
};

// Everything the driver does to the outside, in one time-stamped log. The install's trial: the
// script has installed at 2000, and the trial's deadline is 60 s after the relaunch (at 1000 + 7000
// in these tests), unless a test moves them.
struct World
{
    FakeScheduler clock;
    FakeQuitGate quitGate{clock};
    UpdateEvents log{clock};
    FakeUpdaterView view{log};
    FakePackageSource packages{clock, log};
    FakeInstallFolder folder{clock, log};

    World()
    {
        folder.installedAt = 2000;
        folder.deadline = 68000;
        quitGate.onTaken = [this] { log.note("quit request taken"); };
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
    UpdateDriver driver{world.view,
                        {world.clock, world.quitGate, unusedClient, world.packages, world.folder, world.folder,
                         world.folder, Folder, QStringLiteral("http://127.0.0.1/upd.json")},
                        [this] { endProgram(); }};

    // As the real end does: the loop stops, and no timer ticks afterwards.
    void endProgram()
    {
        world.log.note("end");
        world.clock.endLoop();
    }

    Fixture()
    {
        driver.onManifestReceived(Offer);
        world.log.clear();
    }
};

// The log's last line is the program's end, within a second of from (the trial's first looks);
// returns the lines before it.
std::vector<Event> beforeAnEndSoonAfter(const std::vector<Event> &log, int64_t from)
{
    if (log.empty()) {
        ADD_FAILURE() << "nothing happened";
        return log;
    }
    EXPECT_EQ(log.back().what, "end") << "the last line";
    EXPECT_GE(log.back().at, from);
    EXPECT_LT(log.back().at, from + 1000);
    return std::vector<Event>(log.begin(), log.end() - 1);
}

struct TimingCase
{
    const char *name;
    int64_t downloadMs;
    int64_t installAt; // after the click
};

void PrintTo(const TimingCase &c, std::ostream *os)
{
    *os << c.name;
}

class InstallTiming : public ::testing::TestWithParam<TimingCase>
{
};
} // namespace

TEST_P(InstallTiming, InstallsAtTheFirstTickAfterTheDownloadAndRelaunchesSevenSecondsLater)
{
    Fixture f;
    f.world.packages.downloadMs = GetParam().downloadMs;
    f.world.folder.installedAt = 0;
    f.world.folder.confirmedAt = 0; // the new launcher confirms at once: the first look ends the program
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
    };
    EXPECT_EQ(beforeAnEndSoonAfter(f.world.log.events, install + 7000), expected);
    EXPECT_EQ(f.world.packages.fetched,
              (QStringList{"http://127.0.0.1/update.zip", "c2ln", "9.9", "/opt/zav/update.zip"}));
    EXPECT_EQ(f.world.clock.runningTimers(), 0u) << "a timer outlived the end";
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
    f.world.packages.downloadMs = GetParam().downloadMs;
    f.world.quitGate.quitSentAt = GetParam().quitSentAt;
    f.driver.onInstallClicked();
    f.world.clock.advance(60000);
    EXPECT_EQ(f.world.log.from(GetParam().quitSentAt), GetParam().fromQuitSent);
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
    f.world.folder.launcherWindow = 0;
    f.driver.onInstallClicked();
    f.world.clock.advance(1000);
    const std::vector<Event> expected{
        {1000, "status Установка..."},
        {1000, "find ZAV Launcher"},
        {1000, "start /bin/sh /opt/zav/unzip.sh --trial 67 9.9"},
    };
    EXPECT_EQ(f.world.log.from(1000), expected);
    f.world.folder.confirmedAt = 0;
    f.world.clock.advance(7250);
    const std::vector<Event> relaunched{{8000, "status Запуск..."}, {8000, "start /opt/zav/zav"}};
    EXPECT_EQ(beforeAnEndSoonAfter(f.world.log.from(8000), 8000), relaunched);
}

namespace {
// A download that fails: the status line says why when the package was refused as not the one on
// offer, then the box opens.
struct FailureCase
{
    const char *name;
    int64_t downloadMs;
    QString refusal;
    std::vector<Event> expected;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailedDownload : public ::testing::TestWithParam<FailureCase>
{
};
} // namespace

// No install, no quit request, no script, no relaunch, the button stays off, and the program does
// not end behind the box.
TEST_P(FailedDownload, ShowsTheBoxAndStopsForGood)
{
    Fixture f;
    f.world.packages.succeeds = false;
    f.world.packages.downloadMs = GetParam().downloadMs;
    f.world.packages.refusal = GetParam().refusal;
    f.driver.onInstallClicked();
    f.world.clock.advance(60000);

    EXPECT_EQ(f.world.log.events, GetParam().expected);
    EXPECT_TRUE(f.world.view.failureBoxOpen);
    EXPECT_EQ(f.world.clock.runningTimers(), 0u) << "an install step still waits behind the box";
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, FailedDownload,
    ::testing::Values(FailureCase{"PastItsInstallTick",
                                  2500,
                                  {},
                                  {{0, "button off"},
                                   {0, "status Скачивание..."},
                                   {0, "progress 0/0"},
                                   {2500, "download failed"},
                                   {2500, "failure box"}}},
                      FailureCase{"RefusedAsNotThePackageOnOffer",
                                  300,
                                  "package signed as 1.0",
                                  {{0, "button off"},
                                   {0, "status Скачивание..."},
                                   {0, "progress 0/0"},
                                   {300, "download failed"},
                                   {300, "status package signed as 1.0"},
                                   {300, "failure box"}}}),
    NamedRows());

// The box's close ends nothing by itself: the window stays with its button off and its status line,
// and the program ends when the user closes the window, as in any stage.
TEST(UpdateDriver, AfterTheFailureBoxTheProgramEndsWithTheWindow)
{
    Fixture f;
    f.world.packages.succeeds = false;
    f.driver.onInstallClicked();
    f.world.clock.advance(1000);
    ASSERT_TRUE(f.world.view.failureBoxOpen);

    f.world.view.closeFailureBox(f.driver);
    f.driver.onInstallClicked(); // a click that reached the window before its button went off
    f.world.clock.advance(60000);
    EXPECT_EQ(f.world.log.from(1000), (std::vector<Event>{{1000, "failure box closed"}}));

    f.driver.onWindowClosed();
    EXPECT_EQ(f.world.log.events.back(), (Event{61000, "end"}));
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
    HttpClient unusedClient{HttpClientOptions()};
    UpdateDriver driver{world.view,
                        {world.clock, world.quitGate, unusedClient, world.packages, world.folder, world.folder,
                         world.folder, Folder, QStringLiteral("http://127.0.0.1/upd.json")},
                        [&] { world.log.note("end"); }};
    world.clock.advance(100);
    driver.onManifestReceived(GetParam().answer);
    world.clock.advance(60000);
    EXPECT_EQ(world.log.events, GetParam().expected);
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
    EXPECT_EQ(f.world.log.events.back(), (Event{4000, "end"})) << "no relaunch after the close";
}

// The trial's outcomes are TrialWatch's (TrialWatchTest); here, that the driver hands the installed
// version to it and ends the program with it.
TEST(UpdateDriver, TheProgramEndsWithTheTrial)
{
    Fixture f;
    f.world.folder.confirmedAt = 11000;
    f.driver.onInstallClicked();
    f.world.clock.advance(200000);
    const std::vector<Event> relaunched{{8000, "status Запуск..."}, {8000, "start /opt/zav/zav"}};
    EXPECT_EQ(beforeAnEndSoonAfter(f.world.log.from(8000), 11000), relaunched);
    EXPECT_EQ(f.world.clock.runningTimers(), 0u) << "a timer outlived the end";
}

TEST(UpdateDriver, AQuitDuringTheTrialEndsTheProgramAtOnceAndLeavesTheTrialToTheLaunchers)
{
    // A quit request waiting when the rollback would start wins over it; closing the window ends the
    // program between two looks.
    {
        Fixture f;
        f.world.quitGate.quitSentAt = 30000;
        f.driver.onInstallClicked();
        f.world.clock.advance(200000);
        EXPECT_EQ(f.world.log.from(9000), (std::vector<Event>{{68000, "quit request taken"}}));
    }
    {
        Fixture f;
        f.driver.onInstallClicked();
        f.world.clock.advance(30000);
        f.driver.onWindowClosed();
        f.world.clock.advance(200000);
        EXPECT_EQ(f.world.log.from(9000), (std::vector<Event>{{30000, "end"}}));
        EXPECT_EQ(f.world.folder.rollbackStartedAt, -1);
    }
}

namespace {
// The report address as the driver sees it: each report noted, and a send that settles settleMs later.
class FakeOutcomeReport : public OutcomeReport
{
public:
    FakeOutcomeReport(FakeScheduler &clock, UpdateEvents &events) : m_clock(clock), m_events(events) {}

    void report(FailureEvent::Outcome outcome, FailureEvent::Reason reason, const QString &from,
                const QString &to) override
    {
        m_events.note(QStringLiteral("report %1 %2 %3 -> %4")
                          .arg(FailureEvent::outcomeCode(outcome), FailureEvent::reasonCode(reason), from, to));
        m_sending = true;
        m_sent = m_clock.startRepeating(int(settleMs), [this] {
            m_clock.stop(m_sent);
            m_sending = false;
            for (auto &done : std::exchange(m_waiting, {}))
                done();
        });
    }
    void whenSettled(std::function<void()> done) override
    {
        if (m_sending)
            m_waiting.push_back(std::move(done));
        else
            done();
    }

    int64_t settleMs = 2000;

private:
    FakeScheduler &m_clock;
    UpdateEvents &m_events;
    Scheduler::TimerId m_sent = 0;
    bool m_sending = false;
    std::vector<std::function<void()>> m_waiting;
};

// The driver with the fleet's parts: the offer's rule and the report.
struct FleetFixture
{
    World world;
    FakeOutcomeReport report{world.clock, world.log};
    HttpClient unusedClient{HttpClientOptions()};
    std::unique_ptr<UpdateDriver> driver;

    explicit FleetFixture(const OfferRule &rule = {})
    {
        driver = std::make_unique<UpdateDriver>(
            world.view,
            UpdateDriver::Parts{world.clock, world.quitGate, unusedClient, world.packages, world.folder, world.folder,
                                world.folder, Folder, QStringLiteral("http://127.0.0.1/upd.json"), rule, &report},
            [this] { world.log.note("end"); });
    }
};

HttpResponse offerAt(const char *rollout)
{
    return manifest(QByteArray(R"({"status":"200","version":"9.9","url":"u","signature":"c2ln","rollout":)") + rollout +
                    "}");
}

struct PhaseCase
{
    const char *name;
    OfferRule rule;
    HttpResponse answer;
    const char *expected; // "offer" or "end"
};

void PrintTo(const PhaseCase &c, std::ostream *os)
{
    *os << c.name;
}

class OfferOnThisDesk : public ::testing::TestWithParam<PhaseCase>
{
};
} // namespace

// The rule's own cases are OfferRuleTest's; here, that the driver asks it before any offer.
TEST_P(OfferOnThisDesk, IsTheRulesDecision)
{
    FleetFixture f(GetParam().rule);
    f.world.clock.advance(100);
    f.driver->onManifestReceived(GetParam().answer);
    f.world.clock.advance(1000);
    EXPECT_EQ(f.world.log.events, (std::vector<Event>{{100, GetParam().expected}}));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, OfferOnThisDesk,
    ::testing::Values(
        PhaseCase{"no desk takes a release at 0 percent", OfferRule({}, {}, 0, OfferRule::Phase::Honoured),
                  offerAt(R"("0")"), "end"},
        PhaseCase{"every desk takes it at 100 percent", OfferRule({}, {}, 9999, OfferRule::Phase::Honoured),
                  offerAt("100"), "offer"},
        PhaseCase{"now takes it at 0 percent", OfferRule({}, {}, 9999, OfferRule::Phase::Skipped), offerAt(R"("0")"),
                  "offer"},
        PhaseCase{"pinned elsewhere", OfferRule("9.8", {}, 0, OfferRule::Phase::Honoured), Offer, "end"},
        PhaseCase{"blocked", OfferRule({}, {"9.9"}, 0, OfferRule::Phase::Honoured), Offer, "end"}),
    NamedRows());

// A rollback is reported with the versions it went from and to, and the program ends only once the
// report has settled, so that its send is not cut short.
TEST(UpdateDriver, ARollbackIsReportedAndTheProgramEndsOnceTheReportHasSettled)
{
    FleetFixture f;
    f.driver->onManifestReceived(Offer);
    f.world.log.clear();
    f.world.folder.launcherEndsAt = 9000; // a second after the relaunch, without a page
    f.driver->onInstallClicked();
    f.world.clock.advance(200000);
    std::vector<Event> reports, ends;
    for (const Event &e : f.world.log.events) {
        if (e.what.startsWith("report "))
            reports.push_back(e);
        else if (e.what == "end")
            ends.push_back(e);
    }
    ASSERT_EQ(reports.size(), 1u) << "one report per rollback";
    EXPECT_EQ(reports[0].what, "report rolled_back launcher_ended_early 0.0 -> 9.9");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_GE(ends[0].at, reports[0].at + f.report.settleMs);
    EXPECT_LT(ends[0].at, reports[0].at + f.report.settleMs + 1000);
}

TEST(UpdateDriver, AConfirmedVersionIsNotReported)
{
    FleetFixture f;
    f.driver->onManifestReceived(Offer);
    f.world.folder.confirmedAt = 11000;
    f.driver->onInstallClicked();
    f.world.clock.advance(200000);
    for (const Event &e : f.world.log.events)
        EXPECT_FALSE(e.what.startsWith("report ")) << e.what.toStdString();
    EXPECT_EQ(f.world.log.events.back().what, "end");
}
