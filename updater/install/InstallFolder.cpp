#include "install/InstallFolder.h"

#include "desktop/FolderLock.h"
#include "Rendezvous.h"

#include <QDateTime>

InstallFolder::InstallFolder(DetachedProcessStarter &starter, QString programFolder)
    : m_starter(starter), m_programFolder(std::move(programFolder)), m_journal(m_programFolder)
{
}

InstallTrial::Look InstallFolder::look(const QString &version)
{
    Look look;
    look.startedLauncherRuns = m_launcher.isRunning();
    look.folderLauncherRuns = FolderLock::isTaken(m_programFolder + Rendezvous::launcherLockFileName);

    if (m_journal.isOnTrial()) {
        look.stage = Stage::OnTrial;
        look.secondsLeft = m_journal.trial().deadline - QDateTime::currentSecsSinceEpoch();
        look.closedEarly = m_journal.closedEarly();
        return look;
    }
    // The install holds its lock on the folder while it installs, confirms, rolls back or recovers.
    if (m_journal.hasBackup() || FolderLock::isTaken(m_programFolder.chopped(1))) {
        look.stage = Stage::Installing;
        return look;
    }
    if (m_journal.failedVersion() == version) {
        look.stage = Stage::RolledBack;
        return look;
    }
    // The install removes the package once it stands; a refusal leaves it.
    look.stage = m_journal.hasPackage() ? Stage::NotInstalled : Stage::Confirmed;
    return look;
}

void InstallFolder::startLauncher(const QString &program)
{
    m_launcher = StartedProcess::find(m_starter.startWithId(program));
}

void InstallFolder::signalLauncher(int signalNumber)
{
    m_launcher.signal(signalNumber);
}
