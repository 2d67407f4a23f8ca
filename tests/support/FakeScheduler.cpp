/*
 * Runs repeating timers and posted work on a virtual clock that advance moves from one due time to
 * the next. Posted work runs before the first tick and after each one, until the loop is ended.
 */
#include "FakeScheduler.h"

#include <algorithm>

Scheduler::TimerId FakeScheduler::startRepeating(int intervalMs, std::function<void()> tick)
{
    const TimerId id = m_nextId++;
    m_timers[id] = Entry{intervalMs, m_now + intervalMs, std::move(tick)};
    return id;
}

void FakeScheduler::stop(TimerId id)
{
    m_timers.erase(id);
}

void FakeScheduler::post(std::function<void()> work)
{
    m_posted.push_back(std::move(work));
}

void FakeScheduler::runPosted()
{
    // Work posted by running work is handled in this same pass.
    while (!m_posted.empty() && !m_ended) {
        auto work = std::move(m_posted.front());
        m_posted.pop_front();
        work();
    }
}

void FakeScheduler::advance(int64_t ms)
{
    const int64_t end = m_now + ms;
    runPosted();
    while (!m_ended) {
        TimerId next = 0;
        // Starting one past the end lets a timer due exactly at the end still fire.
        int64_t due = std::max(end, m_now) + 1;
        for (const auto &[id, entry] : m_timers) {
            if (entry.due < due) {
                due = entry.due;
                next = id;
            }
        }
        if (next == 0)
            break;
        m_now = std::max(m_now, due);
        auto &entry = m_timers[next];
        entry.due += entry.intervalMs;
        // With interval 100, due 100 and the clock at 350, due becomes 200, then 450.
        if (entry.due <= m_now) // came due while the thread was blocked: one tick, not one per interval
            entry.due = m_now + entry.intervalMs;
        auto tick = entry.tick; // the tick may stop or restart its own timer
        tick();
        runPosted();
    }
    m_now = std::max(m_now, end);
}
