/*
 * Puts an on/off switch around one repeating scheduler timer, whose ticks reach the current
 * callback through tick().
 */
#include "loop/Timer.h"

Timer::Timer(Scheduler &scheduler, int intervalMs, std::function<void()> onTimer)
    : m_scheduler(scheduler), m_intervalMs(intervalMs), m_onTimer(std::move(onTimer))
{
}

Timer::~Timer()
{
    // The scheduled call holds this object's address, so it must be stopped before the object goes
    // away.
    setEnabled(false);
}

void Timer::setOnTimer(std::function<void()> onTimer)
{
    m_onTimer = std::move(onTimer);
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        m_id = m_scheduler.startRepeating(m_intervalMs, [this] { tick(); });
    else
        m_scheduler.stop(m_id);
}

void Timer::tick()
{
    // Without a callback the timer still runs, but its ticks do nothing.
    if (m_enabled && m_onTimer)
        m_onTimer();
}
