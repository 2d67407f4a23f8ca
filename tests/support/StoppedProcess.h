#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

// The race of a quit request against a timer that is about to fire: the test stops the program
// (SIGSTOP, as a busy machine may hold it), queues the request, lets the timer fall due and lets the
// program go on. Whether the stop comes before the timer's step is up to the machine's load.
class StoppedProcess
{
public:
    // Stops the process and waits until the system shows it stopped, then gives what it started
    // just before the stop (a child process that notes its start) time to show.
    explicit StoppedProcess(qint64 pid);
    // Lets it go on if the test has not.
    ~StoppedProcess();

    StoppedProcess(const StoppedProcess &) = delete;
    StoppedProcess &operator=(const StoppedProcess &) = delete;

    bool isStopped() const { return m_stopped; }
    void resume();

private:
    qint64 m_pid;
    bool m_stopped = false;
};

// In a test body: stops the process `pid` into a StoppedProcess named `stopped`. When the step that
// the test races against (`happened`, e.g. "the viewer's start is recorded") came before the stop,
// the run can tell nothing: the test ends as skipped, named inconclusive, instead of failing.
#define STOP_BEFORE_OR_INCONCLUSIVE(stopped, pid, happened, what)                                           \
    StoppedProcess stopped(pid);                                                                              \
    ASSERT_TRUE(stopped.isStopped()) << "the program could not be stopped";                                  \
    if (happened)                                                                                             \
    GTEST_SKIP() << "inconclusive: " << (what) << " came before the program could be stopped; the machine "  \
                    "was too slow for this race"
