#include "desktop/FolderLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Often enough that a start waiting for an ending launcher loses little time.
constexpr int pollIntervalMs = 50;

int openLockFile(const QByteArray &path)
{
    // Close-on-exec: the programs we start must not keep our lock after we end.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

enum class Attempt {
    Held,    // this open file now holds the lock
    Taken,   // another open file holds it
    NoLocks, // the file system refuses locks
};

// One try without waiting; the same for a lock to keep and for a look at one.
Attempt tryLock(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Attempt::Held;
        if (errno != EINTR)
            return errno == EWOULDBLOCK ? Attempt::Taken : Attempt::NoLocks;
    }
}
} // namespace

FolderLock::FolderLock(const QString &lockFile, int waitMs)
{
    m_fd = openLockFile(lockFile.toLocal8Bit());
    if (m_fd < 0)
        return;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const Attempt attempt = tryLock(m_fd);
        if (attempt == Attempt::Held) {
            m_outcome = Outcome::Held;
            return;
        }
        if (attempt == Attempt::NoLocks) {
            // A file system without locks: better two runs than none.
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        if (waited.elapsed() >= waitMs) {
            m_outcome = Outcome::Taken;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        QThread::msleep(pollIntervalMs);
    }
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FolderLock::isTaken(const QString &path)
{
    // Read-only and without creating anything: a folder opens so as well, and a missing lock file is
    // held by nobody.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool taken = tryLock(fd) == Attempt::Taken;
    ::close(fd); // also drops the lock, when this look took it
    return taken;
}
