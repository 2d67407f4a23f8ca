#pragma once

#include "FakeScheduler.h"
#include "loop/QuitGate.h"

#include <cstdint>
#include <functional>

// The quit gate in virtual time. The other program's quit request, sent at quitSentAt, still waits
// in the window system's queue when a step asks: the worst order, in which the step's tick is handled
// before it. Taking it ends the loop, as the real request does.
class FakeQuitGate : public QuitGate
{
public:
    explicit FakeQuitGate(FakeScheduler &scheduler) : m_scheduler(scheduler) {}

    bool takePendingQuit() override
    {
        ++asked;
        if (whileLooking)
            whileLooking();
        if (quitSentAt < 0 || m_scheduler.now() < quitSentAt)
            return false;
        m_scheduler.endLoop();
        if (onTaken)
            onTaken();
        return true;
    }

    int64_t quitSentAt = -1; // -1: never sent
    // Other events the look for a quit request handles first.
    std::function<void()> whileLooking;
    std::function<void()> onTaken;
    int asked = 0;

private:
    FakeScheduler &m_scheduler;
};
