/*
 * Resolves the exe link of each numeric /proc entry and keeps the processes whose program path
 * begins with the folder's canonical path.
 */
#include "FolderPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QList<pid_t> programsOfFolder(const QString &folder, const QString &name)
{
    QList<pid_t> pids;
    const QString canonical = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    // A missing folder has an empty canonical path, which leaves just "/", a prefix of every
    // program's path.
    if (canonical.size() < 2)
        return pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"));
        if (exe.startsWith(canonical) && (name.isEmpty() || exe == canonical + name))
            pids << pid;
    }
    return pids;
}
