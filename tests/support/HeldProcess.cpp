#include "HeldProcess.h"

#include "TestFiles.h"
#include "Waiting.h"

#include <signal.h>

namespace {
// The process state letter from /proc/<pid>/stat, after the name in parentheses; '?' once it is gone.
char processState(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int nameEnd = stat.lastIndexOf(')');
    return nameEnd >= 0 && nameEnd + 2 < stat.size() ? stat[nameEnd + 2] : '?';
}
} // namespace

HeldProcess::HeldProcess(qint64 pid, int timeoutMs) : m_pid(pid)
{
    if (pid <= 0)
        return;
    char state = '?';
    // An ended process will not stop any more: no need to wait out the time.
    waitUntil(timeoutMs, [&] {
        state = processState(pid);
        return state == 'T' || state == '?' || state == 'Z';
    }, 10);
    m_held = state == 'T';
}

HeldProcess::~HeldProcess()
{
    resume();
}

QString HeldProcess::state() const
{
    return QStringLiteral("process %1 in state %2").arg(m_pid).arg(QLatin1Char(processState(m_pid)));
}

void HeldProcess::resume()
{
    if (m_pid > 0 && m_held)
        ::kill(pid_t(m_pid), SIGCONT);
    m_held = false;
    m_pid = 0;
}
