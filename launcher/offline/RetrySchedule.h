#pragma once

#include "loop/Scheduler.h"

#include <functional>

// When the launcher tries the portal servers again while none can be reached: after pauses of 2, 4, 8
// and 16 seconds, then every 30 seconds, or at once when asked (the offline page's button, the network
// coming back). One try at a time: a try is only started while one is waiting. Main thread only.
class RetrySchedule
{
public:
    // retry starts a try; its end is reported with tryFailed() or reset().
    RetrySchedule(Scheduler &scheduler, std::function<void()> retry);
    ~RetrySchedule();

    RetrySchedule(const RetrySchedule &) = delete;
    RetrySchedule &operator=(const RetrySchedule &) = delete;

    // A try (or the first attempt) failed: the next one waits for the next pause, which is returned in
    // milliseconds. Once cancelled nothing waits and 0 is returned.
    int tryFailed();
    // Starts the waiting try now instead of at the end of its pause; true when it did.
    bool tryNow();
    // A page of the portal arrived: the next failure waits the shortest pause again.
    void reset();
    // The window closes: the waiting try and every later one are dropped.
    void cancel();

    bool isWaiting() const { return m_timer != 0; }

private:
    void stopTimer();
    void startTry();

    Scheduler &m_scheduler;
    std::function<void()> m_retry;
    Scheduler::TimerId m_timer = 0;
    int m_failures = 0;
    bool m_cancelled = false;
};
