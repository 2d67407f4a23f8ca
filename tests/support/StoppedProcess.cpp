#include "StoppedProcess.h"

#include "TestFiles.h"
#include "Waiting.h"

#include <QThread>

#include <signal.h>

namespace {
// The process state letter from /proc/<pid>/stat: after the name in parentheses.
char processState(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int nameEnd = stat.lastIndexOf(')');
    return nameEnd >= 0 && nameEnd + 2 < stat.size() ? stat[nameEnd + 2] : '?';
}

// What the program started just before the stop runs on; it needs a moment to note its start.
constexpr int settleMs = 1000;
} // namespace

StoppedProcess::StoppedProcess(qint64 pid) : m_pid(pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
        return;
    m_stopped = waitUntil(10000, [&] { return processState(pid) == 'T'; }, 5);
    QThread::msleep(settleMs);
}

StoppedProcess::~StoppedProcess()
{
    resume();
}

void StoppedProcess::resume()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGCONT);
    m_stopped = false;
    m_pid = 0;
}
