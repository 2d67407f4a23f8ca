#pragma once

#include <sys/types.h>

// A process this program started, known by its id and the time it started, so that a later look
// tells it has ended even when the kernel has since given its id to another process. Detached
// processes are collected by init, not by us: one that has ended but not been collected yet (a
// zombie) counts as ended.
class StartedProcess
{
public:
    StartedProcess() = default;
    // Looks the process up now; an id that names no process gives one that is not running.
    static StartedProcess find(pid_t id);

    pid_t id() const { return m_id; }
    bool isRunning() const;
    // Sends the signal while the process is the one found; nothing otherwise.
    void signal(int signalNumber) const;

private:
    pid_t m_id = 0;
    unsigned long long m_startTicks = 0;
};
