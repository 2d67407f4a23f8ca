/*
 * Carries out single changes to files and folders and reports each as true or false. Each
 * operation runs between begin(), which can refuse it because of a signal or a test setting, and
 * end(), which passes the result on unless the test's kill falls on that step. The signal flag is
 * shared by the whole process, while the step count belongs to one object, so a run has to use one
 * FileSteps throughout for its numbers to hold.
 */
#include "install/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t signalled = 0;

// Only sets a flag, since little else is allowed inside a signal handler; begin() acts on it.
extern "C" void noteSignal(int)
{
    signalled = 1;
}

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

int number(const char *name)
{
    return qEnvironmentVariableIntValue(name);
}

bool writeAll(int fd, const QByteArray &data)
{
    // A write may take only part: of 10 bytes it takes 6, done becomes 6 and the next call offers
    // the other 4. Empty data skips the loop and succeeds.
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}
} // namespace

FileSteps::FileSteps()
    : m_counter(qgetenv("ZAV_INSTALL_STEP_COUNTER"))
    , m_failAt(number("ZAV_INSTALL_STEP_FAIL_AT"))
    , m_pauseAt(number("ZAV_INSTALL_STEP_PAUSE_AT"))
    , m_killAfter(number("ZAV_INSTALL_STEP_KILL_AFTER"))
{
}

void FileSteps::stopAtSignals()
{
    for (const int number : {SIGHUP, SIGINT, SIGTERM})
        std::signal(number, noteSignal);
}

void FileSteps::endAtSignals()
{
    for (const int number : {SIGHUP, SIGINT, SIGTERM})
        std::signal(number, SIG_DFL);
    // Clears the flag so that rollback steps can run; interrupted() must therefore be asked before
    // this.
    signalled = 0;
}

bool FileSteps::interrupted()
{
    return signalled != 0;
}

bool FileSteps::begin()
{
    // Checked ahead of the counter, so a step refused by a signal is not counted.
    if (signalled)
        return false;
    if (m_counter.isEmpty())
        return true;
    ++m_count;
    // Written whole before the step, so that the test reads the count even after a kill.
    QFile counter(QFile::decodeName(m_counter));
    if (counter.open(QIODevice::WriteOnly | QIODevice::Truncate))
        counter.write(QByteArray::number(m_count) + '\n');
    counter.close();
    // The count is at least 1 here, so an unset variable, read as 0, matches no step.
    if (m_count == m_failAt)
        return false;
    while (m_count == m_pauseAt && !QFile::exists(QFile::decodeName(m_counter) + QStringLiteral(".go")))
        QThread::msleep(100);
    return true;
}

bool FileSteps::end(bool done)
{
    if (!m_counter.isEmpty() && m_count == m_killAfter)
        ::kill(::getpid(), SIGKILL);
    return done;
}

bool FileSteps::rename(const QString &from, const QString &to)
{
    // When begin() refuses, neither the system call nor end() runs.
    return begin() && end(::rename(local(from).constData(), local(to).constData()) == 0);
}

bool FileSteps::link(const QString &existing, const QString &newName)
{
    // The name itself, a symbolic link included, as "ln -P" links it.
    return begin() && end(::linkat(AT_FDCWD, local(existing).constData(), AT_FDCWD, local(newName).constData(), 0) == 0);
}

bool FileSteps::copy(const QString &from, const QString &to)
{
    if (!begin())
        return false;
    bool done = false;
    const QFileInfo source(from);
    if (source.isSymLink()) {
        done = ::symlink(local(source.symLinkTarget()).constData(), local(to).constData()) == 0;
    } else {
        // Only a complete copy counts: the caller renames it into place afterwards.
        done = QFile::copy(from, to);
        if (done)
            QFile::setPermissions(to, QFile::permissions(from));
    }
    return end(done);
}

bool FileSteps::makeFolder(const QString &path)
{
    // With every missing folder on the way, as "mkdir -p": one step.
    return begin() && end(QDir().mkpath(path));
}

bool FileSteps::removeFile(const QString &path)
{
    // A missing file leaves ENOENT, which counts as done, so a repeated run can pass this step
    // again.
    return begin() && end(::unlink(local(path).constData()) == 0 || errno == ENOENT);
}

bool FileSteps::removeFolder(const QString &path)
{
    return begin() && end(::rmdir(local(path).constData()) == 0 || errno == ENOENT);
}

bool FileSteps::removeTree(const QString &path)
{
    if (!begin())
        return false;
    // lstat looks at the name itself, so a link to a folder is unlinked below and its target
    // stays.
    struct stat info;
    if (::lstat(local(path).constData(), &info) != 0)
        return end(errno == ENOENT);
    if (!S_ISDIR(info.st_mode))
        return end(::unlink(local(path).constData()) == 0);
    // QDir does not follow links out of the tree: a link is removed as a name.
    return end(QDir(path).removeRecursively());
}

bool FileSteps::writeFile(const QString &path, const QByteArray &content)
{
    if (!begin())
        return false;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so its
    // target is never overwritten.
    const int fd = ::open(local(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return end(false);
    const bool written = writeAll(fd, content);
    // close() comes first in the condition so that the descriptor is released even after a failed
    // write; its own error also fails the step.
    return end(::close(fd) == 0 && written);
}

bool FileSteps::appendLine(const QString &path, const QByteArray &line)
{
    if (!begin())
        return false;
    const int fd = ::open(local(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return end(false);
    // One write: a reader never sees half a line unless the file system is full.
    const bool written = writeAll(fd, line + '\n');
    return end(::close(fd) == 0 && written);
}
