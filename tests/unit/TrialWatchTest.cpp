/*
 * Runs a TrialWatch on a fake clock against a fake install folder, quit gate and view, and
 * compares the one time-stamped log they share with the steps a row expects. A row first sets when
 * the launcher confirms, ends or refuses to end, then the relaunch starts the launcher and the
 * watch, and the clock runs far past the deadline. Order is checked exactly, while times are
 * checked as ranges, so the tests don't depend on how often the watch looks. Further tables cover
 * a quit request that comes in between, and the failure that the watch names at its end.
 */
#include "FakeInstallFolder.h"
#include "FakeQuitGate.h"
#include "FakeScheduler.h"
#include "FakeUpdaterView.h"
#include "NamedRows.h"
#include "UpdateEvents.h"
#include "driver/TrialWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
// The trial from the relaunch, at 0, on: the new version is installed already and its deadline is
// 60 s later, unless a case moves them.
struct World
{
    // The members are built in the order they are declared. The clock comes first because the
    // gate, the log and the folder take it, and the log comes before the view and the folder that
    // write to it.
    FakeScheduler clock;
    FakeQuitGate quitGate{clock};
    UpdateEvents log{clock};
    FakeUpdaterView view{log};
    FakeInstallFolder folder{clock, log};
    // The folder is passed three times because one fake fills three separate parts of the watch.
    // They therefore share one state: what a row sets for the launcher is also what the rollback
    // sees.
    TrialWatch watch{{clock, quitGate, folder, folder, folder, view, QStringLiteral("/opt/zav/")},
                     [this] { over(); }};

    // As the driver's end of the program: the loop stops, and no timer ticks afterwards.
    void over()
    {
        log.note("over");
        // Ending the loop here is what lets the tests ask for zero running timers afterwards.
        clock.endLoop();
    }

    World()
    {
        quitGate.onTaken = [this] { log.note("quit request taken"); };
    }

    // The launcher has to start before the watch, as it would otherwise not be the first line of
    // the log, which expectSteps demands and then skips. The row's setUp must have run before this
    // call.
    void relaunch()
    {
        folder.startLauncher(QStringLiteral("/opt/zav/zav"));
        watch.start(QStringLiteral("9.9"), QStringLiteral("1.0"));
    }
};

// When a step comes. Looks come often: "soon" is within a second. "Later" is a wait given to the
// launcher (to close its window, to end on a signal) before the next step: at least a second, and
// bounded, so that the updater does not hang on a launcher that does not end.
struct When
{
    // SoonAfter measures from a fixed time, the other two from the step before. Only SoonAfter
    // reads the field at.
    enum class Kind { SoonAfter, SoonAfterPrevious, LaterThanPrevious };
    Kind kind;
    int64_t at = 0; // SoonAfter
};

When soonAfter(int64_t at)
{
    return {When::Kind::SoonAfter, at};
}
const When Soon{When::Kind::SoonAfterPrevious};
const When Later{When::Kind::LaterThanPrevious};

struct Step
{
    QString what;
    When when;
};

// The steps noted after the relaunch's own start, in this order and each
// at its time.
void expectSteps(const std::vector<UpdateEvent> &log, const std::vector<Step> &steps)
{
    // The ASSERT guards front() below. A fatal failure leaves only this helper, so the calling
    // test goes on with its own checks.
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.front().what, "start /opt/zav/zav");
    // Drops the relaunch's own start, so that a later start of the launcher stands in the list
    // only when the row expects one.
    std::vector<UpdateEvent> events(log.begin() + 1, log.end());
    QStringList whats, expectedWhats;
    for (const UpdateEvent &e : events)
        whats << e.what;
    for (const Step &s : steps)
        expectedWhats << s.what;
    // Compares the whole lists first. After this both have the same length, which makes events[i]
    // valid in the loop, and a missing or extra step is shown as a difference of texts and not as
    // a wrong time.
    ASSERT_EQ(whats, expectedWhats);
    // The relaunch is at 0, so a first step that is relative would be measured from there.
    int64_t previous = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const int64_t at = events[i].at;
        // For soonAfter(60000) the accepted range is 60000 to 60999. If that step came at 60000, a
        // following Soon accepts the same range again, and a following Later accepts 61000 to
        // 120000, both ends included.
        const int64_t from = steps[i].when.kind == When::Kind::SoonAfter ? steps[i].when.at : previous;
        switch (steps[i].when.kind) {
        case When::Kind::SoonAfter:
        case When::Kind::SoonAfterPrevious:
            EXPECT_GE(at, from) << steps[i].what.toStdString();
            EXPECT_LT(at, from + 1000) << steps[i].what.toStdString() << " came late";
            break;
        case When::Kind::LaterThanPrevious:
            EXPECT_GE(at, from + 1000) << steps[i].what.toStdString() << " came without a wait";
            EXPECT_LE(at, from + 60000) << steps[i].what.toStdString() << " came after a minute";
            break;
        }
        // The base is the time at which the step really came, not the one expected, so a small
        // delay in one step doesn't add up over the later ones.
        previous = at;
    }
}

struct TrialCase
{
    const char *name;
    std::function<void(FakeInstallFolder &)> setUp;
    std::vector<Step> steps;
};

void PrintTo(const TrialCase &c, std::ostream *os)
{
    *os << c.name;
}

class Trial : public ::testing::TestWithParam<TrialCase>
{
};

const QString RollingBack = QStringLiteral("status Возврат прежней версии...");
const QString RollbackScript = QStringLiteral("start /bin/sh /opt/zav/unzip.sh --roll-back");
const QString Launcher = QStringLiteral("start /opt/zav/zav");
} // namespace

TEST_P(Trial, IsOverWhenConfirmedAndRollsBackOtherwise)
{
    // A fresh world for each row. Its folder is changed by setUp before anything starts, so
    // settings such as confirmedAt are in place at the first look.
    World w;
    GetParam().setUp(w.folder);
    w.relaunch();
    // Leaves room for the latest deadline in the table, 82000, and the waits after it, and also
    // shows that no further step follows the end.
    w.clock.advance(200000);
    expectSteps(w.log.events, GetParam().steps);
    EXPECT_EQ(w.clock.runningTimers(), 0u) << "a timer outlived the end";
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Trial,
    ::testing::Values(
        TrialCase{"ConfirmedAfterThreeSeconds", [](FakeInstallFolder &f) { f.confirmedAt = 3000; },
                  {{"over", soonAfter(3000)}}},
        TrialCase{"TheLauncherEndsBeforeAPageTheRollbackRunsAndThePreviousVersionStartsOnceItHasRun",
                  [](FakeInstallFolder &f) { f.launcherEndsAt = 1000; },
                  {{RollingBack, soonAfter(1000)}, {RollbackScript, Soon}, {Launcher, Soon}, {"over", Soon}}},
        TrialCase{"ItsUserClosesTheWindowBeforeAPageThePreviousVersionIsPutBackButNotStarted",
                  [](FakeInstallFolder &f) {
                      f.launcherEndsAt = 1000;
                      // The only difference from the row before, and it removes a step: the
                      // rollback still runs, but the launcher isn't started again for a user who
                      // has closed it.
                      f.closedEarly = true;
                  },
                  {{RollingBack, soonAfter(1000)}, {RollbackScript, Soon}, {"over", Soon}}},
        TrialCase{"NoPageByTheDeadlineTheWindowIsAskedToQuitAndTheRollbackRunsOnceTheLauncherHasEnded",
                  [](FakeInstallFolder &) {},
                  {{RollingBack, soonAfter(60000)},
                   {"find ZAV Launcher", Soon},
                   {"quit request 4200007", Soon},
                   {RollbackScript, Soon},
                   {Launcher, Soon},
                   {"over", Soon}}},
        TrialCase{"ALauncherWithoutAWindowIsTerminatedAtOnce",
                  [](FakeInstallFolder &f) {
                      // Without a window there is nothing to send a quit request to, so the
                      // termination follows the search as Soon. With a window it would come as
                      // Later.
                      f.launcherWindow = 0;
                      f.stops = FakeInstallFolder::Stops::OnTerminate;
                  },
                  {{RollingBack, soonAfter(60000)},
                   {"find ZAV Launcher", Soon},
                   {"terminate", Soon},
                   {RollbackScript, Soon},
                   {Launcher, Soon},
                   {"over", Soon}}},
        TrialCase{"ALauncherThatIgnoresTheRequestAndTheTerminationIsKilledBeforeTheRollback",
                  [](FakeInstallFolder &f) { f.stops = FakeInstallFolder::Stops::OnKill; },
                  {{RollingBack, soonAfter(60000)},
                   {"find ZAV Launcher", Soon},
                   {"quit request 4200007", Soon},
                   {"terminate", Later},
                   {"kill", Later},
                   {RollbackScript, Soon},
                   {Launcher, Soon},
                   {"over", Soon}}},
        TrialCase{"ALauncherThatNeverEndsLeavesTheRollbackToTheNextStart",
                  [](FakeInstallFolder &f) { f.stops = FakeInstallFolder::Stops::Never; },
                  {{RollingBack, soonAfter(60000)},
                   {"find ZAV Launcher", Soon},
                   {"quit request 4200007", Soon},
                   {"terminate", Later},
                   {"kill", Later},
                   {"over", Later}}},
        TrialCase{"ARollbackThatDoesNotFinishLeavesItToTheLauncherStartedAfterAWait",
                  [](FakeInstallFolder &f) {
                      f.launcherEndsAt = 1000;
                      // A rollback that doesn't finish. The watch must not wait for it forever:
                      // after a bounded wait it starts the launcher while the script still runs,
                      // and then it is over.
                      f.rollbackMs = -1;
                  },
                  {{RollingBack, soonAfter(1000)},
                   {RollbackScript, Soon},
                   {Launcher + " while the rollback runs", Later},
                   {"over", Soon}}},
        TrialCase{"AnotherLauncherOfTheFolderRunsTheTrialAndConfirms",
                  [](FakeInstallFolder &f) {
                      f.launcherEndsAt = 1000;
                      // The end of the watched launcher at 1000 would normally bring the rollback.
                      // Another running launcher holds it back, and the trial stays open until
                      // that one confirms at 12000.
                      f.otherLauncherRuns = true;
                      f.confirmedAt = 12000;
                  },
                  {{"over", soonAfter(12000)}}},
        TrialCase{"ASlowInstallMovesTheDeadline",
                  [](FakeInstallFolder &f) {
                      f.installedAt = 22000;
                      // The deadline lies 60 s after the late install, 22000 + 60000 = 82000. A
                      // watch that used its own 60 s from the relaunch would roll back at 60000
                      // and fail the row.
                      f.deadline = 82000;
                  },
                  {{RollingBack, soonAfter(82000)},
                   {"find ZAV Launcher", Soon},
                   {"quit request 4200007", Soon},
                   {RollbackScript, Soon},
                   {Launcher, Soon},
                   {"over", Soon}}},
        TrialCase{"AVersionRolledBackByALauncherStart",
                  [](FakeInstallFolder &f) {
                      f.launcherEndsAt = 1000;
                      f.otherLauncherRuns = true;
                      // The watch starts no rollback of its own here. It is over from 5400 on, 400
                      // ms after the other rollback began, and not at the moment it began.
                      f.rollbackStartedAt = 5000; // that launcher's start-up rolled it back
                  },
                  {{"over", soonAfter(5400)}}},
        TrialCase{"TheInstallWasRefusedNothingToWatch", [](FakeInstallFolder &f) { f.installRefused = true; },
                  {{"over", soonAfter(0)}}},
        TrialCase{"AnInstallStillUnfinishedWhenTheTrialsTimeIsUpIsLeft",
                  [](FakeInstallFolder &f) { f.installedAt = 1000000; }, {{"over", soonAfter(60000)}}}),
    NamedRows());

namespace {
// A quit request that waits when the watch would start something wins over it: the watch stops
// without being over, and the launchers settle the trial.
struct QuitCase
{
    const char *name;
    std::function<void(FakeInstallFolder &)> setUp;
    // On the same clock as the relaunch at 0. The request stays waiting until the watch is about
    // to start something, so it can be taken much later than it was sent: sent at 30000, it is
    // taken from 60000 on.
    int64_t quitSentAt;
    std::vector<Step> steps;
};

void PrintTo(const QuitCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuitDuringTheTrial : public ::testing::TestWithParam<QuitCase>
{
};
} // namespace

TEST_P(QuitDuringTheTrial, WinsOverTheNextStep)
{
    World w;
    GetParam().setUp(w.folder);
    // Set before the relaunch, so that the gate knows the time before the watch can ask it.
    w.quitGate.quitSentAt = GetParam().quitSentAt;
    w.relaunch();
    w.clock.advance(200000);
    // The rows end with the quit request being taken and have no "over" line, so the exact
    // comparison also proves that the watch didn't report an end. A request sent at 61000 lets the
    // terminate and kill steps go on and takes the place of the rollback script, while one sent at
    // 1100 takes the place of the launcher's start.
    expectSteps(w.log.events, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, QuitDuringTheTrial,
    ::testing::Values(
        QuitCase{"BeforeTheRollback", [](FakeInstallFolder &) {}, 30000,
                 {{"quit request taken", soonAfter(60000)}}},
        QuitCase{"WhileTheLauncherIsStopped", [](FakeInstallFolder &f) { f.stops = FakeInstallFolder::Stops::OnKill; },
                 61000,
                 {{RollingBack, soonAfter(60000)},
                  {"find ZAV Launcher", Soon},
                  {"quit request 4200007", Soon},
                  {"terminate", Later},
                  {"kill", Later},
                  {"quit request taken", Soon}}},
        QuitCase{"WhileTheRollbackRuns", [](FakeInstallFolder &f) { f.launcherEndsAt = 1000; }, 1100,
                 {{RollingBack, soonAfter(1000)}, {RollbackScript, Soon}, {"quit request taken", Soon}}}),
    NamedRows());

TEST(TrialWatch, StoppedItLooksNoMoreAndIsNeverOver)
{
    World w;
    w.folder.confirmedAt = 3000;
    w.relaunch();
    w.clock.advance(1000);
    // Stopped at 1000, before the confirmation at 3000 that would have ended the watch. The empty
    // list of steps below then proves that the confirmation went unnoticed.
    w.watch.stop();
    w.clock.advance(200000);
    expectSteps(w.log.events, {});
    EXPECT_EQ(w.clock.runningTimers(), 0u);
}

namespace {
// How the trial's end is told to the report: the outcome and the reason, or nothing when the version
// stood or nothing is settled.
struct FailureCase
{
    const char *name;
    std::function<void(FakeInstallFolder &)> setUp;
    const char *outcome; // nullptr: no failure
    // Not read when outcome is nullptr, since the test returns before it gets to the reason.
    const char *reason;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrialFailure : public ::testing::TestWithParam<FailureCase>
{
};
} // namespace

TEST_P(TrialFailure, NamesHowTheUpdateDidNotStand)
{
    World w;
    GetParam().setUp(w.folder);
    w.relaunch();
    w.clock.advance(200000);
    // The relaunch has already noted the launcher's start, so the log isn't empty and back() is
    // valid. The failure is read only after the watch is over.
    ASSERT_EQ(w.log.events.back().what, "over");
    const auto &failure = w.watch.failure();
    if (!GetParam().outcome) {
        // The streamed message is evaluated only when the expectation fails, which is when the
        // failure has a value, so the dereference is valid in that case.
        EXPECT_FALSE(failure.has_value()) << FailureEvent::reasonCode(failure->reason).toStdString();
        return;
    }
    // Stops the test before the two dereferences below, which would be undefined on an empty
    // optional.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(FailureEvent::outcomeCode(failure->outcome), GetParam().outcome);
    EXPECT_EQ(FailureEvent::reasonCode(failure->reason), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TrialFailure,
    ::testing::Values(
        FailureCase{"confirmed", [](FakeInstallFolder &f) { f.confirmedAt = 3000; }, nullptr, nullptr},
        FailureCase{"its launcher ended", [](FakeInstallFolder &f) { f.launcherEndsAt = 1000; }, "rolled_back",
                    "launcher_ended_early"},
        FailureCase{"no page by the deadline", [](FakeInstallFolder &) {}, "rolled_back", "trial_not_confirmed"},
        FailureCase{"closed by its user",
                    [](FakeInstallFolder &f) {
                        f.launcherEndsAt = 1000;
                        // Changes the reason and not the outcome: with the same launcher end at
                        // 1000, the row without this flag expects launcher_ended_early, and this
                        // one window_closed_early.
                        f.closedEarly = true;
                    },
                    "rolled_back", "window_closed_early"},
        FailureCase{"rolled back by a launcher start",
                    [](FakeInstallFolder &f) {
                        f.launcherEndsAt = 1000;
                        f.otherLauncherRuns = true;
                        // The outcome is rolled_back even though another launcher did the work;
                        // only the reason tells who started it.
                        f.rollbackStartedAt = 5000;
                    },
                    "rolled_back", "rolled_back_at_launcher_start"},
        FailureCase{"the install was refused", [](FakeInstallFolder &f) { f.installRefused = true; }, "install_failed",
                    "install_refused"},
        FailureCase{"an install unfinished is left", [](FakeInstallFolder &f) { f.installedAt = 1000000; }, nullptr,
                    nullptr}),
    NamedRows());
