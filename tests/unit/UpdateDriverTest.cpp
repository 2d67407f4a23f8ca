#include "desktop/Desktop.h"
#include "FakeQuitGate.h"
#include "FakeScheduler.h"
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "download/PackageSource.h"
#include "desktop/ProcessStarter.h"
#include "loop/Scheduler.h"
#include "driver/UpdateDriver.h"
#include "driver/UpdaterView.h"
#include "ui/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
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
struct World : UpdaterView, PackageSource, Desktop, ProcessStarter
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
    void postQuitRequest(WindowId window) override { note(QStringLiteral("quit request %1").arg(window, 0, 16)); }

    void start(const QString &program, const QStringList &arguments) override
    {
        note("start " + (QStringList{program} + arguments).join(' '));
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
                        {world.clock, world.quitGate, unusedClient, world, world, world, Folder,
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
        {install, "start /bin/sh /opt/zav/unzip.sh"},
        {install + 7000, "button on"},
        {install + 7000, "status Запуск..."},
        {install + 7000, "start /opt/zav/zav"},
        {install + 7000, "end"},
    };
    EXPECT_EQ(f.world.log, expected);
    EXPECT_EQ(f.world.fetched, (QStringList{"http://127.0.0.1/update.zip", "c2ln", "9.9", "/opt/zav/update.zip"}));
    EXPECT_FALSE(f.driver.installTimer().isEnabled());
    EXPECT_FALSE(f.driver.relaunchTimer().isEnabled());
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
        {1000, "start /bin/sh /opt/zav/unzip.sh"},
    };
    EXPECT_EQ(f.world.eventsFrom(1000), expected);
    f.world.clock.advance(7000);
    EXPECT_EQ(f.world.log.back(), (Event{8000, "end"}));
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
                        {world.clock, world.quitGate, unusedClient, world, world, world, Folder,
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
