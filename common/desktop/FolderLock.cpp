#include "desktop/FolderLock.h"

#include <QElapsedTimer>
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

bool tryLock(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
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
        if (tryLock(m_fd)) {
            m_outcome = Outcome::Held;
            return;
        }
        if (errno != EWOULDBLOCK) {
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
