/*
 * Checks a Timer against a fake clock, which moves only when a test calls advance, so the tick
 * times can be compared exactly. The handlers record the time or count their runs, and the tests
 * cover enabling, enabling again, stopping and stopping from within the handler.
 */
#include "FakeScheduler.h"
#include "loop/Timer.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Timer, TicksOncePerIntervalWhileEnabled)
{
    FakeScheduler scheduler;
    std::vector<int64_t> ticks;
    Timer timer(scheduler, 500, [&] { ticks.push_back(scheduler.now()); });
    timer.setEnabled(true);
    scheduler.advance(1600);
    EXPECT_EQ(ticks, (std::vector<int64_t>{500, 1000, 1500}));
}

TEST(Timer, EnablingAnEnabledTimerKeepsItsSchedule)
{
    FakeScheduler scheduler;
    std::vector<int64_t> ticks;
    Timer timer(scheduler, 10000, [&] { ticks.push_back(scheduler.now()); });
    timer.setEnabled(true);
    scheduler.advance(5000);
    // Halfway through the interval: a restart here would move the tick from 10000 to 15000, past
    // the end of the test.
    timer.setEnabled(true);
    scheduler.advance(5000);
    EXPECT_EQ(ticks, (std::vector<int64_t>{10000}));
}

TEST(Timer, EnablingAStoppedTimerStartsAFreshInterval)
{
    FakeScheduler scheduler;
    std::vector<int64_t> ticks;
    Timer timer(scheduler, 500, [&] { ticks.push_back(scheduler.now()); });
    timer.setEnabled(true);
    scheduler.advance(300);
    timer.setEnabled(false);
    timer.setEnabled(true);
    // The new interval counts from 300, so the tick comes at 300 + 500 = 800. The clock ends at
    // 1000, before the next one at 1300.
    scheduler.advance(700);
    EXPECT_EQ(ticks, (std::vector<int64_t>{800}));
}

TEST(Timer, HandlerThatStopsItsOwnTimerRunsOnce)
{
    FakeScheduler scheduler;
    int count = 0;
    Timer timer(scheduler, 250);
    timer.setOnTimer([&] {
        // The handler is set after construction because it captures the timer itself. Seven more
        // intervals fit into the 2000 ms, so a stop that failed would show in the count.
        timer.setEnabled(false);
        ++count;
    });
    timer.setEnabled(true);
    scheduler.advance(2000);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(timer.isEnabled());
    EXPECT_EQ(scheduler.runningTimers(), 0u);
}
