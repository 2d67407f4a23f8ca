#pragma once

#include "loop/Scheduler.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

// Virtual time for tests: nothing runs until the test advances the clock or drains posted work.
// block(ms) is a handler keeping the main thread busy: time passes without ticks, and each timer
// that came due meanwhile ticks once when the thread is free again, as the real loop does.
// endLoop() is the main loop ending: nothing runs after it.
class FakeScheduler : public Scheduler
{
public:
    TimerId startRepeating(int intervalMs, std::function<void()> tick) override;
    void stop(TimerId id) override;
    void post(std::function<void()> work) override;

    // Runs posted work (including work posted while draining) in order.
    void runPosted();
    // Moves virtual time forward, running every tick that comes due, in time order, and posted work
    // before and after each tick.
    void advance(int64_t ms);

    void block(int64_t ms) { m_now += ms; }
    void endLoop() { m_ended = true; }

    int64_t now() const { return m_now; }
    bool isRunning(TimerId id) const { return m_timers.count(id) != 0; }
    size_t runningTimers() const { return m_timers.size(); }
    size_t pendingPosts() const { return m_posted.size(); }

private:
    struct Entry
    {
        int intervalMs;
        int64_t due;
        std::function<void()> tick;
    };
    std::map<TimerId, Entry> m_timers;
    std::deque<std::function<void()>> m_posted;
    int64_t m_now = 0;
    TimerId m_nextId = 1;
    bool m_ended = false;
};
