#include "offline/RetrySchedule.h"

#include <algorithm>
#include <iterator>

namespace {
// Quick at first, for a network that was only a moment away; then no more often than a server that
// is down for a while needs.
constexpr int pausesMs[] = {2000, 4000, 8000, 16000, 30000};
} // namespace

RetrySchedule::RetrySchedule(Scheduler &scheduler, std::function<void()> retry)
    : m_scheduler(scheduler), m_retry(std::move(retry))
{
}

RetrySchedule::~RetrySchedule()
{
    stopTimer();
}

int RetrySchedule::tryFailed()
{
    stopTimer();
    if (m_cancelled)
        return 0;
    const int last = int(std::size(pausesMs)) - 1;
    const int pauseMs = pausesMs[std::min(m_failures, last)];
    m_failures = std::min(m_failures + 1, last);
    // The scheduler's timers repeat: the tick stops this one before the try starts.
    m_timer = m_scheduler.startRepeating(pauseMs, [this] { startTry(); });
    return pauseMs;
}

bool RetrySchedule::tryNow()
{
    if (!isWaiting())
        return false;
    startTry();
    return true;
}

void RetrySchedule::reset()
{
    m_failures = 0;
}

void RetrySchedule::cancel()
{
    m_cancelled = true;
    stopTimer();
}

void RetrySchedule::stopTimer()
{
    if (m_timer != 0)
        m_scheduler.stop(m_timer);
    m_timer = 0;
}

void RetrySchedule::startTry()
{
    stopTimer();
    if (m_retry)
        m_retry();
}
