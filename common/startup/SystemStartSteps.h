#pragma once

#include "startup/ProgramStart.h"
#include "startup/StartSteps.h"

#include <memory>

// The start's steps on this machine: the log file and the lock in the program folder, the policy
// file, the process environment, standard error and, when there is a display, an error box.
class SystemStartSteps : public StartSteps
{
public:
    // argv[0] names the program to the error box's application; no other argument reaches it.
    SystemStartSteps(const ProgramStart::Program &program, int argc, char **argv);
    ~SystemStartSteps() override;

    void openLog() override;
    Policy applyPolicy() override;
    Endpoints::Loaded loadEndpoints() override;
    QString checkCaBundle() override;
    void reportRefusal(const QString &refusal) override;
    FolderLock::Outcome lockFolder() override;

private:
    const ProgramStart::Program m_program;
    const char *m_programPath = nullptr;
    std::unique_ptr<FolderLock> m_lock;
    QString m_proxyRefusal;
};
