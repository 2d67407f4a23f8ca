#include "startup/ProgramStart.h"

#include "startup/StartSteps.h"

ProgramStart::ProgramStart(const Program &program, StartSteps &steps)
    : m_program(program)
    , m_steps(steps)
{
}

int ProgramStart::run(const Run &runProgram)
{
    m_steps.openLog();
    if (m_program.afterLog)
        m_program.afterLog();

    // The policy comes first: its pinned values are the ones checked below.
    const Policy policy = m_steps.applyPolicy();
    if (m_program.afterPolicy) {
        if (const std::optional<int> status = m_program.afterPolicy(policy))
            return *status;
    }

    const Endpoints::Loaded endpoints = m_steps.loadEndpoints();
    if (const QString refusal = policy.attribute(setupRefusal(endpoints)); !refusal.isEmpty()) {
        m_steps.reportRefusal(refusal);
        return refusedStatus;
    }

    if (m_steps.lockFolder() == FolderLock::Outcome::Taken)
        return m_program.lock.whenTaken ? m_program.lock.whenTaken() : 0;
    return runProgram(endpoints.values);
}

// The first refusal only: one message names one setting to fix.
QString ProgramStart::setupRefusal(const Endpoints::Loaded &endpoints) const
{
    if (!endpoints.ok())
        return endpoints.message;
    if (m_program.checkKeys) {
        if (const QString refusal = m_program.checkKeys(); !refusal.isEmpty())
            return refusal;
    }
    return m_steps.checkCaBundle();
}
