/*
 * Replaces a file whole by writing a temporary one beside it, flushing that to disk and renaming
 * it over the old name. Up to the rename the old file is untouched, and a failure on the way
 * removes the temporary one.
 */
#include "rollout/PrivateFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString failure(const QString &path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

bool PrivateFile::write(const QString &path, const QByteArray &content, QString *error)
{
    // mkstemp makes the file 0600 before any byte is in it.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    // mkstemp puts the real name into the buffer, which the rename and unlink below use. It lies
    // in the target's own folder because a rename cannot cross file systems.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        if (error)
            *error = failure(path, errno);
        return false;
    }
    qsizetype written = 0;
    // A write may take only part of the bytes, so the loop goes on from where it stopped; one
    // interrupted by a signal is repeated.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const int writeError = written == content.size() ? 0 : (errno ? errno : EIO);
    // Flushed before the rename, so that the final name does not come to stand for data that is
    // not on disk yet.
    const bool synced = writeError == 0 && ::fsync(fd) == 0;
    // Kept now, since close and unlink may change errno before the reason is reported.
    const int syncError = errno;
    ::close(fd);
    if (writeError != 0 || !synced || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int why = writeError ? writeError : (!synced ? syncError : errno);
        ::unlink(temporary.constData());
        if (error)
            *error = failure(path, why);
        return false;
    }
    return true;
}

bool PrivateFile::makeFolder(const QString &folder, QString *error)
{
    if (QDir(folder).exists())
        return true;
    const QString parent = QDir::cleanPath(folder + QStringLiteral("/.."));
    // EEXIST counts as success: another process may have made the folder since the check above.
    if (!QDir().mkpath(parent) || (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)) {
        if (error)
            *error = failure(folder, errno);
        return false;
    }
    return true;
}
