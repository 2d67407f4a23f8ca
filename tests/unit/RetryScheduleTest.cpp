#include "offline/RetrySchedule.h"
#include "FakeScheduler.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <vector>

// The pauses between tries while no server can be reached, in virtual time.
namespace {

struct Step
{
    enum Kind { Fail, Wait, Now, Reset, Cancel } kind;
    int ms = 0;
};
Step fail()
{
    return {Step::Fail};
}
Step wait(int ms)
{
    return {Step::Wait, ms};
}
Step now()
{
    return {Step::Now};
}
Step reset()
{
    return {Step::Reset};
}
Step cancel()
{
    return {Step::Cancel};
}

struct ScheduleCase
{
    const char *name;
    std::vector<Step> steps;
    std::vector<int> pausesMs;   // what each failure returned
    std::vector<int64_t> triesAt; // virtual times at which a try started
};

class RetryScheduleTable : public ::testing::TestWithParam<ScheduleCase>
{
};

TEST_P(RetryScheduleTable, TriesComeAfterTheirPausesOrAtOnceWhenAsked)
{
    const ScheduleCase &c = GetParam();
    FakeScheduler scheduler;
    std::vector<int64_t> tries;
    RetrySchedule schedule(scheduler, [&] { tries.push_back(scheduler.now()); });
    std::vector<int> pauses;
    for (const Step &step : c.steps) {
        switch (step.kind) {
        case Step::Fail:
            pauses.push_back(schedule.tryFailed());
            break;
        case Step::Wait:
            scheduler.advance(step.ms);
            break;
        case Step::Now:
            schedule.tryNow();
            break;
        case Step::Reset:
            schedule.reset();
            break;
        case Step::Cancel:
            schedule.cancel();
            break;
        }
    }
    EXPECT_EQ(pauses, c.pausesMs);
    EXPECT_EQ(tries, c.triesAt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryScheduleTable,
    ::testing::Values(
        ScheduleCase{"pauses double from two seconds, then every thirty",
                     {fail(), wait(2000), fail(), wait(4000), fail(), wait(8000), fail(), wait(16000), fail(),
                      wait(30000), fail(), wait(30000), fail(), wait(30000)},
                     {2000, 4000, 8000, 16000, 30000, 30000, 30000},
                     {2000, 6000, 14000, 30000, 60000, 90000, 120000}},
        ScheduleCase{"nothing before the pause is over, one try when it is",
                     {fail(), wait(1999), wait(1), wait(60000)}, {2000}, {2000}},
        ScheduleCase{"asked during the pause: at once, and not again at its end",
                     {fail(), wait(500), now(), wait(60000)}, {2000}, {500}},
        ScheduleCase{"asked while nothing waits: no try", {now(), wait(60000)}, {}, {}},
        ScheduleCase{"asked while a try runs: no second one",
                     {fail(), wait(2000), now(), wait(60000)}, {2000}, {2000}},
        ScheduleCase{"a try at once still counts: the next failure waits longer",
                     {fail(), now(), fail(), wait(4000)}, {2000, 4000}, {0, 4000}},
        ScheduleCase{"a failure while waiting starts the next pause afresh",
                     {fail(), wait(1000), fail(), wait(3999), wait(1)}, {2000, 4000}, {5000}},
        ScheduleCase{"a page that arrived starts the pauses from the shortest again",
                     {fail(), wait(2000), fail(), wait(4000), fail(), reset(), fail(), wait(2000)},
                     {2000, 4000, 8000, 2000}, {2000, 6000, 8000}},
        ScheduleCase{"cancel drops the waiting try and every later one",
                     {fail(), wait(1000), cancel(), wait(60000), fail(), now(), wait(60000)}, {2000, 0}, {}}),
    NamedRows());

TEST(RetrySchedule, GoneBeforeItsPauseEndsLeavesNoTimerBehind)
{
    FakeScheduler scheduler;
    int tries = 0;
    {
        RetrySchedule schedule(scheduler, [&] { ++tries; });
        schedule.tryFailed();
        EXPECT_TRUE(schedule.isWaiting());
    }
    EXPECT_EQ(scheduler.runningTimers(), 0u);
    scheduler.advance(60000);
    EXPECT_EQ(tries, 0);
}

} // namespace
