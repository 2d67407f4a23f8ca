#include "install/Rollback.h"

#include "install/FileSteps.h"
#include "install/InstallLog.h"
#include "Rendezvous.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace {
bool isFolder(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Killed between the link and the move, both names are one file, which a rename would leave as it is.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first, second;
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A name the install wrote: relative, inside the program folder.
bool isInside(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('/')) && !name.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}
} // namespace

Rollback::Rollback(const InstallJournal &journal, FileSteps &steps, InstallLog &log)
    : m_journal(journal), m_steps(steps), m_log(log)
{
}

bool Rollback::rollBack()
{
    if (!putKeptFilesBack() || !removeAddedEntries())
        return false;
    for (const auto mark : {InstallJournal::Mark::Underway, InstallJournal::Mark::Trial, InstallJournal::Mark::RollingBack}) {
        if (!m_steps.removeFile(m_journal.markPath(mark)))
            return false;
    }
    return m_steps.removeTree(m_journal.backupPath());
}

bool Rollback::putKeptFilesBack()
{
    const QString old = m_journal.backupPath() + QStringLiteral("/old");
    if (!isFolder(old))
        return true;
    QStringList kept;
    // Links are names like files: they are listed, never followed.
    QDirIterator it(old, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isDir() || it.fileInfo().isSymLink())
            kept.append(QDir(old).relativeFilePath(path));
    }
    // The install script first: an older one is whole on its own, while the one that hands over to
    // this program needs an updater that can, so it never stays beside an updater put back before it.
    std::sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) {
        const bool aScript = a == Rendezvous::installScriptName, bScript = b == Rendezvous::installScriptName;
        return aScript != bScript ? aScript : a < b;
    });
    const QString folder = m_journal.programFolder();
    for (const QString &name : kept) {
        const QString keptPath = old + QLatin1Char('/') + name;
        const bool done = sameFile(keptPath, folder + name) ? m_steps.removeFile(keptPath)
                                                             : m_steps.rename(keptPath, folder + name);
        if (!done)
            return false;
    }
    return true;
}

bool Rollback::removeAddedEntries()
{
    QFile list(m_journal.backupPath() + QStringLiteral("/added"));
    if (!list.open(QIODevice::ReadOnly))
        return !list.exists();
    QList<QByteArray> lines = list.readAll().split('\n');
    // What follows the last line break: a line cut short by a kill while it was written, before the
    // step it announces, or nothing.
    lines.removeLast();
    const QString folder = m_journal.programFolder();
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString name = QFile::decodeName(line->mid(2));
        if (!isInside(name))
            continue;
        if (line->startsWith("f ")) {
            if (!m_steps.removeFile(folder + name))
                return false;
        } else if (line->startsWith("d ") && isFolder(folder + name)) {
            if (!m_steps.removeFolder(folder + name))
                return false;
        }
    }
    return true;
}

bool Rollback::rollBackTrial()
{
    return m_steps.rename(m_journal.markPath(InstallJournal::Mark::Trial), m_journal.markPath(InstallJournal::Mark::RollingBack)) &&
           finishTrialRollback();
}

// Recorded with the trial's deadline, so that a rollback cut short and finished later decides the same
// way, while a later install of the same version counts again.
bool Rollback::isFirstEarlyClose(const InstallJournal::Trial &trial, const QByteArray &deadline)
{
    if (!m_journal.hasMark(InstallJournal::Mark::ClosedEarly) || trial.version.isEmpty())
        return false;
    const QByteArray version = trial.version.toUtf8();
    const QByteArray record = m_journal.closedEarlyRecord();
    if (record == version + ' ' + deadline)
        return true;
    if (record.startsWith(version + ' '))
        return false;
    const QString path = m_journal.closedEarlyRecordPath();
    return m_steps.writeFile(path + QStringLiteral(".new"), version + ' ' + deadline + '\n') &&
           m_steps.rename(path + QStringLiteral(".new"), path);
}

bool Rollback::finishTrialRollback()
{
    const InstallJournal::Trial trial = m_journal.readTrialLine(InstallJournal::Mark::RollingBack);
    const QByteArray deadline = QByteArray::number(trial.deadline);
    QString outcome;
    if (isFirstEarlyClose(trial, deadline)) {
        outcome = QStringLiteral("its window was closed before it showed a page; it will be offered once more");
    } else {
        outcome = QStringLiteral("did not start");
        if (!trial.version.isEmpty() && m_journal.failedVersion() != trial.version) {
            const QString path = m_journal.failedVersionPath();
            if (!m_steps.writeFile(path + QStringLiteral(".new"), trial.version.toUtf8() + '\n') ||
                !m_steps.rename(path + QStringLiteral(".new"), path))
                m_log.line(QStringLiteral("cannot write %1: version %2 may be offered again").arg(path, trial.version));
        }
    }
    if (!rollBack())
        return false;
    m_log.line(QStringLiteral("rolled back: version %1 %2; the previous version is whole again")
                   .arg(trial.version.isEmpty() ? QStringLiteral("?") : trial.version, outcome));
    return true;
}
