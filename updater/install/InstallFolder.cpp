#include "install/InstallFolder.h"

#include "Rendezvous.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstallFolder::InstallFolder(DetachedProcessStarter &starter, QString programFolder)
    : m_starter(starter), m_programFolder(std::move(programFolder)), m_journal(m_programFolder)
{
}

bool InstallFolder::isLocked(const QString &path)
{
    // Read-only and without creating anything: the folder itself is what the install script locks.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the lock, when this look took it
    return held;
}

InstallTrial::Look InstallFolder::look(const QString &version)
{
    Look look;
    look.startedLauncherRuns = m_launcher.isRunning();
    look.folderLauncherRuns = isLocked(m_programFolder + Rendezvous::launcherLockFileName);

    if (m_journal.isOnTrial()) {
        look.stage = Stage::OnTrial;
        look.secondsLeft = m_journal.trial().deadline - QDateTime::currentSecsSinceEpoch();
        look.closedEarly = m_journal.closedEarly();
        return look;
    }
    // The script holds its lock on the folder while it installs, confirms, rolls back or recovers.
    if (m_journal.hasBackup() || isLocked(m_programFolder.chopped(1))) {
        look.stage = Stage::Installing;
        return look;
    }
    if (m_journal.failedVersion() == version) {
        look.stage = Stage::RolledBack;
        return look;
    }
    // The script removes the package once the install stands; a refusal leaves it.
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
