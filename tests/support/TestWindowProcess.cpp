/*
 * Spawns a program with its stdout on a pipe and follows it by lines and by exit status.
 * readLine() is the one place that reads the pipe; waitFor(), waitReady() and waitForExit() are
 * built on it, and each line it returns is also kept in m_lines. isRunning() is where a finished
 * child is noticed and its status stored, which waitForExit() and the destructor rely on.
 */
#include "TestWindowProcess.h"

#include "config/ProgramFolder.h"
#include "Waiting.h"
#include "desktop/X11Desktop.h"

#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

QString TestWindowProcess::programPath()
{
    return ProgramFolder::filePath(QStringLiteral("zav_test_window"));
}

TestWindowProcess::TestWindowProcess(const QStringList &arguments, const QString &program)
{
    int fds[2];
    // Close-on-exec keeps both ends out of other programs the test starts; the dup2 copy on stdout
    // does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<QByteArray> args{program.toLocal8Bit()};
    for (const QString &a : arguments)
        args.push_back(a.toUtf8());
    // These pointers lead into args, which must not grow or change from here on.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, read() would never report the end of the output.
    close(fds[1]);
    m_out = fds[0];
}

TestWindowProcess::~TestWindowProcess()
{
    // Once waitpid() has collected the child, its pid may be reused, so it must not be signalled
    // again.
    if (m_pid > 0 && !m_exited) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
}

std::optional<QString> TestWindowProcess::readLine(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // Buffered lines come first, so they are still returned with no time left or after the
        // pipe is closed.
        const int newline = m_buffer.indexOf('\n');
        if (newline >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
            m_lines << line;
            return line;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (m_out < 0 || left <= 0)
            return std::nullopt;
        pollfd pfd{m_out, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = read(m_out, chunk, sizeof chunk);
        // End of output or an error: the next round returns nullopt, and an unfinished last line
        // stays in m_buffer.
        if (n <= 0) {
            close(m_out);
            m_out = -1;
            continue;
        }
        m_buffer.append(chunk, static_cast<int>(n));
    }
}

std::optional<QString> TestWindowProcess::waitFor(const QString &prefix, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const auto line = readLine(static_cast<int>(timeoutMs - clock.elapsed()));
        if (!line)
            return std::nullopt;
        if (line->startsWith(prefix))
            return line;
    }
    return std::nullopt;
}

unsigned long TestWindowProcess::waitReady(int timeoutMs)
{
    const auto line = waitFor(QStringLiteral("ready "), timeoutMs);
    return line ? line->mid(6).toULong() : 0;
}

std::optional<int> TestWindowProcess::waitForExit(int timeoutMs)
{
    if (m_pid <= 0)
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    while (isRunning()) {
        if (clock.elapsed() > timeoutMs)
            return std::nullopt;
        usleep(20000);
    }
    // The rest of the output, for the test to look at.
    while (readLine(1000)) {
    }
    if (!WIFEXITED(m_status))
        return std::nullopt;
    return WEXITSTATUS(m_status);
}

bool TestWindowProcess::isRunning()
{
    if (m_pid <= 0 || m_exited)
        return false;
    // waitpid() gives 0 while the child runs and its pid just once, so m_exited has to remember
    // that.
    m_exited = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
    return !m_exited;
}

unsigned long findWindowSoon(X11Desktop &desktop, const QString &title, unsigned long expected)
{
    unsigned long found = 0;
    waitUntil(5000, [&] { return (found = desktop.findWindowByTitle(title)) == expected; });
    return found;
}
