/*
 * Brings a program folder back to one whole version after an install, a trial or a rollback was
 * cut short, judging by the marks in the backup folder how far it got. recover() clears staging
 * folders, then acts on the first mark it finds, in the order rolling back, trial, underway,
 * installed. Rollback does the undoing, and confirm() or rollBack() ends a trial early. A failed
 * step returns at once and leaves the rest on disk for a later call.
 */
#include "install/Recovery.h"

#include "desktop/FolderLock.h"
#include "install/FileSteps.h"
#include "install/InstallLog.h"
#include "install/Rollback.h"
#include "Rendezvous.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {
QString versionText(const QString &version)
{
    return version.isEmpty() ? QStringLiteral("?") : version;
}
} // namespace

Recovery::Recovery(const InstallJournal &journal, FileSteps &steps, InstallLog &log)
    : m_journal(journal), m_steps(steps), m_log(log)
{
}

bool Recovery::launcherRuns() const
{
    return FolderLock::isTaken(m_journal.programFolder() + Rendezvous::launcherLockFileName);
}

Recovery::Outcome Recovery::recover()
{
    const QString folder = m_journal.programFolder();
    const QStringList orphans = QDir(folder).entryList({QStringLiteral(".update-stage.*")},
                                                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Cleared before the backup folder is looked at: an install killed while extracting leaves a
    // staging folder but no backup folder, and the return below would skip it.
    for (const QString &orphan : orphans) {
        if (!m_steps.removeTree(folder + orphan))
            return Outcome::Failed;
    }
    struct stat info;
    if (::stat(QFile::encodeName(m_journal.backupPath()).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Outcome::Whole;

    using Mark = InstallJournal::Mark;
    Rollback rollback(m_journal, m_steps, m_log);
    // A trial's marks count before "underway": each is written, whole, just before that mark goes.
    if (m_journal.hasMark(Mark::RollingBack)) {
        m_log.line(QStringLiteral("finishing the rollback of a version on trial that was interrupted"));
        return rollback.finishTrialRollback() ? Outcome::Whole : Outcome::Failed;
    }
    if (m_journal.hasMark(Mark::Trial)) {
        const InstallJournal::Trial trial = m_journal.trial();
        // With a deadline of 1000, second 999 is still on trial and second 1000 is past it.
        if (QDateTime::currentSecsSinceEpoch() < trial.deadline)
            return Outcome::OnTrial;
        // A second start beside a running trial never rolls that launcher's version back.
        if (launcherRuns()) {
            m_log.line(QStringLiteral("the trial of version %1 is over but a launcher still runs: left to it")
                           .arg(versionText(trial.version)));
            return Outcome::OnTrial;
        }
        // The updater that waited for the trial may have been killed.
        m_log.line(QStringLiteral("version %1 was not confirmed by its deadline: rolling back").arg(versionText(trial.version)));
        return rollback.rollBackTrial() ? Outcome::Whole : Outcome::Failed;
    }
    if (m_journal.hasMark(Mark::Underway)) {
        m_log.line(QStringLiteral("rolling back an install that was interrupted"));
        if (!rollback.rollBack())
            return Outcome::Failed;
        m_log.line(QStringLiteral("rolled back: the installed version is whole again"));
        return Outcome::Whole;
    }
    if (m_journal.hasMark(Mark::Installed)) {
        // The package goes while the mark still stands. Were the mark removed first, a kill right
        // after it would leave an unmarked folder, which the next run merely deletes, and
        // update.zip would stay.
        if (!m_steps.removeFile(m_journal.packagePath()) || !m_steps.removeFile(m_journal.markPath(Mark::Installed)) ||
            !m_steps.removeTree(m_journal.backupPath()))
            return Outcome::Failed;
        m_log.line(QStringLiteral("finished an install that was interrupted after it was complete; update.zip removed"));
        return Outcome::Whole;
    }
    // Made but never marked: nothing was moved yet.
    return m_steps.removeTree(m_journal.backupPath()) ? Outcome::Whole : Outcome::Failed;
}

bool Recovery::confirm()
{
    if (!m_journal.hasMark(InstallJournal::Mark::Trial))
        return true;
    const InstallJournal::Trial trial = m_journal.trial();
    // The mark goes before the backup: a kill in between leaves a folder without it to clear away,
    // not a trial whose kept files are partly gone.
    if (!m_steps.removeFile(m_journal.markPath(InstallJournal::Mark::Trial)) || !m_steps.removeTree(m_journal.backupPath()))
        return false;
    // The record of an earlier early close has served its purpose once a version stands.
    m_steps.removeFile(m_journal.closedEarlyRecordPath());
    m_log.line(QStringLiteral("version %1 started and showed a page: install confirmed, backup removed")
                   .arg(versionText(trial.version)));
    return true;
}

bool Recovery::rollBack()
{
    // Unlike recover(), this asks neither for the deadline nor for a running launcher.
    if (m_journal.hasMark(InstallJournal::Mark::Trial)) {
        m_log.line(QStringLiteral("rolling back the version on trial at the updater's request"));
        return Rollback(m_journal, m_steps, m_log).rollBackTrial();
    }
    // Without a trial mark recover() does not reach OnTrial, so anything but Failed means whole.
    return recover() != Outcome::Failed;
}
