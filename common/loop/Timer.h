#pragma once

#include "loop/Scheduler.h"

#include <functional>

// A main-thread timer that ticks once per interval while enabled;
// enabling an enabled timer keeps its schedule (unlike QTimer::start(), which restarts it);
// enabling a stopped timer starts a fresh interval.
class Timer
{
public:
    Timer(Scheduler &scheduler, int intervalMs, std::function<void()> onTimer = {});
    ~Timer();

    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void setOnTimer(std::function<void()> onTimer);
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    int interval() const { return m_intervalMs; }

private:
    void tick();

    Scheduler &m_scheduler;
    int m_intervalMs;
    std::function<void()> m_onTimer;
    bool m_enabled = false;
    Scheduler::TimerId m_id = 0;
};
