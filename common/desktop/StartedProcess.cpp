#include "desktop/StartedProcess.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <csignal>

namespace {
struct ProcessStat
{
    char state = 0;
    unsigned long long startTicks = 0;
};

// /proc/<id>/stat: the name (field 2) is in parentheses and may hold spaces, so the fields are
// counted from its closing one: state is field 3, the start time field 22.
bool readStat(pid_t id, ProcessStat &stat)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const int nameEnd = text.lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    const QList<QByteArray> fields = text.mid(nameEnd + 2).split(' ');
    if (fields.size() < 20 || fields[0].isEmpty())
        return false;
    bool ok = false;
    stat.state = fields[0][0];
    stat.startTicks = fields[19].toULongLong(&ok);
    return ok;
}
} // namespace

StartedProcess StartedProcess::find(pid_t id)
{
    StartedProcess process;
    ProcessStat stat;
    if (id > 0 && readStat(id, stat) && stat.state != 'Z') {
        process.m_id = id;
        process.m_startTicks = stat.startTicks;
    }
    return process;
}

bool StartedProcess::isRunning() const
{
    ProcessStat stat;
    return m_id > 0 && readStat(m_id, stat) && stat.startTicks == m_startTicks && stat.state != 'Z' &&
           stat.state != 'X';
}

void StartedProcess::signal(int signalNumber) const
{
    if (isRunning())
        ::kill(m_id, signalNumber);
}
