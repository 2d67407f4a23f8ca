#pragma once

#include <QString>
#include <QStringList>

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
};
