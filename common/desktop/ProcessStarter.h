#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

// Starts a program detached: an argument list, never a shell, the caller's current directory
// inherited, nothing awaited. The outcome is not reported: callers do not check it.
class ProcessStarter
{
public:
    virtual ~ProcessStarter() = default;
    virtual void start(const QString &program, const QStringList &arguments = {}) = 0;
};

class DetachedProcessStarter : public ProcessStarter
{
public:
    void start(const QString &program, const QStringList &arguments = {}) override;
    // As start(), and returns the started program's process id; 0 when it could not be started.
    pid_t startWithId(const QString &program, const QStringList &arguments = {});

    // Changes the environment that a program gets (the user's, see OwnEnvironment) before it starts.
    using EnvironmentAdjust = std::function<void(const QString &program, QProcessEnvironment &environment)>;
    void setEnvironmentAdjust(EnvironmentAdjust adjust) { m_adjustEnvironment = std::move(adjust); }

private:
    EnvironmentAdjust m_adjustEnvironment;
};
