/*
 * Runs InstallSequence on a fake clock and checks what it does to the outside, in which order and
 * at what time. One World object plays the window, the download, the desktop and the process
 * starter, and notes what happens in a single log that the tests compare with a list. A click
 * starts the download, the install follows at a one-second tick once the package is there, and the
 * relaunch comes seven seconds after that. The tables vary the length of the download and the
 * moment a quit request is sent.
 */
#include "Desktop.h"
#include "FakeScheduler.h"
#include "InstallSequence.h"
#include "NamedRows.h"
#include "PackageSource.h"
#include "ProcessStarter.h"
#include "Scheduler.h"
#include "UpdaterView.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace {
// Time and text both count in a comparison, so the right act at the wrong tick fails.
struct Event
{
    int64_t at;
    QString what;
    bool operator==(const Event &other) const { return at == other.at && what == other.what; }
};

// Lets GoogleTest print a differing log in readable entries, such as 1000:find ZAV Launcher.
std::ostream &operator<<(std::ostream &os, const Event &e)
{
    return os << e.at << ":" << e.what.toStdString();
}

// Everything the sequence does to the outside, in one time-stamped log.
struct World : UpdaterView, PackageSource, Desktop, ProcessStarter
{
    // Starts at 0, and moves only when a test advances it.
    FakeScheduler clock;
    std::vector<Event> log;
    int64_t downloadMs = 300;
    bool downloadSucceeds = true;
    QString refusal; // what the download gives the status line when it fails
    WindowId launcherWindow = 0x4200007;
    QStringList fetched;

    void note(const QString &what) { log.push_back({clock.now(), what}); }

    void setStatusText(const QString &text) override { note("status " + text); }
    void setButtonEnabled(bool enabled) override { note(enabled ? "button on" : "button off"); }
    void setProgress(qint64 received, qint64 total) override { note(QStringLiteral("progress %1/%2").arg(received).arg(total)); }
    void showFailureMessage() override { note("failure box"); }
    // The launcher's quit request, sent at quitSentAt and still waiting in the window system's queue:
    // the worst order, in which a tick or the download's end is handled before it.
    int64_t quitSentAt = -1;
    // A negative quitSentAt means that no request is ever sent; otherwise one is waiting from that
    // time on. Taking it also ends the loop, so no later timer runs, and the caller learns from
    // true that it must not go on.
    bool takePendingQuitRequest() override
    {
        if (quitSentAt < 0 || clock.now() < quitSentAt)
            return false;
        note("quit request taken");
        clock.endLoop();
        return true;
    }

    // The package arrives downloadMs later, as the real download's end comes back: one call on the
    // main thread, with the loop running meanwhile.
    void fetch(const QString &url, const QString &signature, const QString &version, const QString &target,
               Done done, Progress progress) override
    {
        fetched = {url, signature, version, target};
        // Reported within the call itself, so the log shows it at the time of the click.
        progress(0, 0);
        // The timer repeats, so the callback stops it first, or the download would end again every
        // downloadMs. done is copied because the parameter is gone by then, while downloadSucceeds
        // and refusal are read on arrival.
        arrival = clock.startRepeating(int(downloadMs), [this, done] {
            clock.stop(arrival);
            note(downloadSucceeds ? "downloaded" : "download failed");
            // Called after the note, so that the log shows the download's end before whatever the
            // sequence does about it.
            done(downloadSucceeds, refusal);
        });
    }
    Scheduler::TimerId arrival = 0;

    // Every title finds the same window; a test sets launcherWindow to 0 for none.
    WindowId findWindowByTitle(const QString &text) override
    {
        note("find " + text);
        return launcherWindow;
    }
    // Noted in base 16, so 0x4200007 appears as 4200007.
    void postQuitRequest(WindowId window) override { note(QStringLiteral("quit request %1").arg(window, 0, 16)); }

    // Starts no process: the program and its arguments go into the log, joined by spaces.
    void start(const QString &program, const QStringList &arguments) override
    {
        note("start " + (QStringList{program} + arguments).join(' '));
    }

    // Events at the given time itself are included, as a tick and all it sets off share one time.
    std::vector<Event> eventsFrom(int64_t at) const
    {
        std::vector<Event> result;
        std::copy_if(log.begin(), log.end(), std::back_inserter(result), [at](const Event &e) { return e.at >= at; });
        return result;
    }
};

const QString Folder = QStringLiteral("/opt/zav/");

// Members are built in the order they are declared, so world has to stand before the sequence that
// is built from it. It is passed four times, once for each interface it plays.
struct Fixture
{
    World world;
    InstallSequence sequence{world.clock, world, world, world, world, Folder, [this] { world.note("end"); }};

    Fixture() { sequence.setPackage("http://127.0.0.1/update.zip", "c2ln", "1.1"); }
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
    // A start at 500 shows that the ticks count from the click: a 300 ms download installs at
    // 1500, not at 1000.
    f.world.clock.advance(500); // the user reads the offer first
    f.sequence.onInstallClicked();
    // The latest row ends at 500 + 4700 + 7000 = 12200, so there is time left for a second install
    // or relaunch to show up in the log.
    f.world.clock.advance(20000);

    const int64_t install = 500 + GetParam().installAt;
    // Order counts within one time too: the launcher is asked to quit before the script starts.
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
    EXPECT_EQ(f.world.fetched, (QStringList{"http://127.0.0.1/update.zip", "c2ln", "1.1", "/opt/zav/update.zip"}));
    EXPECT_FALSE(f.sequence.installTimer().isEnabled());
    EXPECT_FALSE(f.sequence.relaunchTimer().isEnabled());
}

// A package that is there early waits for the tick at 1000. Once a tick has been missed, the
// install comes as the download ends, at 4700 and not at the next full second, 5000. When both
// fall due at 1000, it still comes at 1000.
INSTANTIATE_TEST_SUITE_P(
    Downloads, InstallTiming,
    ::testing::Values(TimingCase{"QuickTheRegularTickASecondAfterTheClick", 300, 1000},
                      TimingCase{"DueJustAsTheDownloadEnds", 1000, 1000},
                      TimingCase{"SlowTheMissedTickComesAtOnce", 3000, 3000},
                      TimingCase{"SlowPastSeveralTicks", 4700, 4700}),
    NamedRows());

TEST(InstallSequence, QuitDuringTheDownloadInstallsNothing)
{
    Fixture f;
    f.world.downloadMs = 5000;
    f.sequence.onInstallClicked();
    f.world.clock.advance(2500); // two install ticks have come and gone, doing nothing
    f.world.clock.endLoop();     // the launcher asks the updater to quit
    // Goes past 5000, when the package would arrive: an ended loop runs no timer, so not even the
    // download's end is noted.
    f.world.clock.advance(60000);
    const std::vector<Event> expected{
        {0, "button off"},
        {0, "status Скачивание..."},
        {0, "progress 0/0"},
    };
    EXPECT_EQ(f.world.log, expected);
}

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
    f.world.quitSentAt = GetParam().quitSentAt;
    f.sequence.onInstallClicked();
    f.world.clock.advance(60000);
    // Earlier events are left out, so a row lists only what follows the sending of the request.
    EXPECT_EQ(f.world.eventsFrom(GetParam().quitSentAt), GetParam().fromQuitSent);
}

// A request sent at 800 waits until the tick at 1000 takes it and installs nothing. With a
// download of 2500 the ticks at 1000 and 2000 are past, so its end would install at once and has
// to look for the request first. In the last row the install was at 1000 and the relaunch is due
// at 8000: the request stops it, and neither the button nor "end" follows.
INSTANTIATE_TEST_SUITE_P(
    Ticks, PendingQuit,
    ::testing::Values(
        PendingQuitCase{"BeforeTheInstallTick", 300, 800, {{1000, "quit request taken"}}},
        PendingQuitCase{"BeforeTheDownloadEndsPastItsTick", 2500, 2400,
                        {{2500, "downloaded"}, {2500, "quit request taken"}}},
        PendingQuitCase{"BeforeTheRelaunchTick", 300, 7900, {{8000, "quit request taken"}}}),
    NamedRows());

TEST(InstallSequence, PostsNoQuitRequestWhenTheLauncherIsNotFound)
{
    Fixture f;
    // 0 stands for no window found. The script still starts and the relaunch still follows, at
    // 1000 + 7000 = 8000.
    f.world.launcherWindow = 0;
    f.sequence.onInstallClicked();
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

TEST(InstallSequence, AFailedDownloadShowsTheBoxAndStopsForGood)
{
    Fixture f;
    f.world.downloadSucceeds = false;
    // Two ticks have passed by then, so a success would install at once; a failure must not be
    // taken for one.
    f.world.downloadMs = 2500;
    f.sequence.onInstallClicked();
    f.world.clock.advance(60000);

    const std::vector<Event> expected{
        {0, "button off"},
        {0, "status Скачивание..."},
        {0, "progress 0/0"},
        {2500, "download failed"},
        {2500, "failure box"},
    };
    EXPECT_EQ(f.world.log, expected); // no install, no quit request, no script, no relaunch, button stays off
    EXPECT_FALSE(f.sequence.downloadOk());
    EXPECT_TRUE(f.sequence.downloadFailed());
    // With the timer off, no later tick can take up the install again.
    EXPECT_FALSE(f.sequence.installTimer().isEnabled());
}

// A package refused as not the one on offer says why in the status line, before the box.
TEST(InstallSequence, ARefusedPackageShowsItsRefusalInTheStatusLine)
{
    Fixture f;
    f.world.downloadSucceeds = false;
    f.world.refusal = "package signed as 1.0";
    f.sequence.onInstallClicked();
    f.world.clock.advance(60000);

    // The failure shows at 300, as the download ends, without waiting for the tick at 1000. In the
    // test above the refusal is empty, and no status line comes before the box.
    const std::vector<Event> expected{
        {0, "button off"},
        {0, "status Скачивание..."},
        {0, "progress 0/0"},
        {300, "download failed"},
        {300, "status package signed as 1.0"},
        {300, "failure box"},
    };
    EXPECT_EQ(f.world.log, expected);
    EXPECT_TRUE(f.sequence.downloadFailed());
}

TEST(InstallSequence, EndingDuringTheSevenSecondsMeansNoRelaunch)
{
    Fixture f;
    f.sequence.onInstallClicked();
    // The install was at 1000, so this is 3000 into the wait.
    f.world.clock.advance(1000 + 3000);
    f.world.clock.endLoop(); // the window is closed, or the launcher asks the updater to quit
    f.world.clock.advance(60000);
    // The script's start stays the last event: no button, no relaunch and no "end" come after it.
    EXPECT_EQ(f.world.log.back(), (Event{1000, "start /bin/sh /opt/zav/unzip.sh"}));
}
