#include "log/LogFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogFile::LogFile(QString path, qint64 limitBytes) : m_path(std::move(path)), m_limitBytes(limitBytes)
{
}

bool LogFile::append(const QByteArray &line)
{
    QByteArray record = line;
    // A single line longer than the limit is cut, so that no file ever passes it.
    if (record.size() + 1 > m_limitBytes)
        record.truncate(int(m_limitBytes - 1));
    record += '\n';

    const QByteArray name = QFile::encodeName(m_path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && info.st_size + record.size() > m_limitBytes) {
        // Another process may have moved it already; either way the next open starts a new file.
        std::rename(name.constData(), QFile::encodeName(rotatedPath()).constData());
    }
    // Read and written by the user only: the log says what the user did.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const char *data = record.constData();
    qsizetype left = record.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    ::close(fd);
    return left == 0;
}
