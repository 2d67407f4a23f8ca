#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

class X11Desktop;

// The test window program (or a copy of it) as a child process whose stdout lines the test reads.
// Killed when destroyed if it is still running.
class TestWindowProcess
{
public:
    // The test window program beside the running test.
    static QString programPath();

    explicit TestWindowProcess(const QStringList &arguments, const QString &program = programPath());
    ~TestWindowProcess();

    TestWindowProcess(const TestWindowProcess &) = delete;
    TestWindowProcess &operator=(const TestWindowProcess &) = delete;

    bool started() const { return m_pid > 0; }
    // The next line of output; empty when none comes in time or the output ended.
    std::optional<QString> readLine(int timeoutMs = 10000);
    // Reads lines until one starts with prefix; returns it.
    std::optional<QString> waitFor(const QString &prefix, int timeoutMs = 10000);
    // The window id from the "ready <id>" line.
    unsigned long waitReady(int timeoutMs = 10000);
    // Exit code, or empty when it has not exited in time (or was ended by a signal).
    std::optional<int> waitForExit(int timeoutMs = 10000);
    // Whether it is still running, without waiting.
    bool isRunning();
    // Every line read so far.
    QStringList lines() const { return m_lines; }

private:
    pid_t m_pid = 0;
    int m_out = -1;
    QByteArray m_buffer;
    QStringList m_lines;
    bool m_exited = false;
    int m_status = 0; // once exited
};

// Searches for a window by its title until the expected one is found or 5 s have passed; returns the
// last window found (0: none).
unsigned long findWindowSoon(X11Desktop &desktop, const QString &title, unsigned long expected);
