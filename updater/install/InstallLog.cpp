/*
 * Builds one timestamped line per message and appends it to update.log; the folder must end with a
 * slash.
 */
#include "install/InstallLog.h"

#include <QDateTime>
#include <QFile>

#include <unistd.h>

InstallLog::InstallLog(const QString &programFolder, QString step)
    : m_file(programFolder + QStringLiteral("update.log")), m_step(std::move(step))
{
}

void InstallLog::line(const QString &text)
{
    // The text is filled in last, so a "%1" inside it stays as written.
    const QString line = QStringLiteral("%1 update --%2[%3]: %4")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), m_step)
                             .arg(::getpid())
                             .arg(text);
    m_file.append(line.toUtf8());
}
