#pragma once

#include <QString>
#include <QtGlobal>

// A program that a test holds where a quit request races one of its steps: started with
// ZAV_TEST_HOLD_AT naming the point (holdVariable), it stops itself there, as a busy machine might
// hold it. The test waits for that, queues what races the step (a quit request, a close, a kill) and
// lets the program go on; the race then has one outcome on any machine.
class HeldProcess
{
public:
    static inline const QString holdVariable = QStringLiteral("ZAV_TEST_HOLD_AT");

    // Waits up to timeoutMs for the process to stop itself at its hold point.
    HeldProcess(qint64 pid, int timeoutMs);
    // Lets it go on if the test has not.
    ~HeldProcess();

    HeldProcess(const HeldProcess &) = delete;
    HeldProcess &operator=(const HeldProcess &) = delete;

    bool isHeld() const { return m_held; }
    // What /proc says of the process, for a failure's message.
    QString state() const;
    void resume();

private:
    qint64 m_pid;
    bool m_held = false;
};
