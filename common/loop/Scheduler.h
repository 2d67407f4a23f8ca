#pragma once

#include <functional>

// The main thread's event loop as the programs see it: repeating timers and queued calls.
// QtScheduler drives it with the real loop; tests drive a fake in virtual time.
class Scheduler
{
public:
    using TimerId = int;

    virtual ~Scheduler() = default;

    // Starts a fresh interval; tick runs on the main thread once per interval until stopped.
    virtual TimerId startRepeating(int intervalMs, std::function<void()> tick) = 0;
    virtual void stop(TimerId id) = 0;

    // Runs work later on the main thread; calls posted from one thread run in the order posted.
    virtual void post(std::function<void()> work) = 0;
};
