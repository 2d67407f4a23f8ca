#include "startup/SystemStartSteps.h"

#include "config/CaBundle.h"
#include "config/ProgramFolder.h"
#include "log/LogCategories.h"
#include "log/LogHandler.h"
#include "net/ProxyVariables.h"
#include "ui/StartupError.h"

SystemStartSteps::SystemStartSteps(const ProgramStart::Program &program, int argc, char **argv)
    : m_program(program)
    , m_programPath(argc > 0 ? argv[0] : nullptr)
{
}

SystemStartSteps::~SystemStartSteps() = default;

void SystemStartSteps::openLog()
{
    LogHandler::install(m_program.log.name, ProgramFolder::filePath(m_program.log.fileName));
}

Policy SystemStartSteps::applyPolicy()
{
    Policy policy = Policy::load();
    policy.writeToLog();
    policy.applyEndpoints();
    // Where the program's own requests go: support sees a proxy that takes them elsewhere.
    qCInfo(logStartup).noquote() << "requests go" << ProxyVariables().summary();
    return policy;
}

Endpoints::Loaded SystemStartSteps::loadEndpoints()
{
    return Endpoints::load(m_program.endpoints);
}

QString SystemStartSteps::checkCaBundle()
{
    return CaBundle::check();
}

void SystemStartSteps::reportRefusal(const QString &refusal)
{
    StartupError::report(m_programPath, m_program.refusal.applicationName, m_program.refusal.linePrefix + refusal,
                         refusal);
}

FolderLock::Outcome SystemStartSteps::lockFolder()
{
    m_lock = std::make_unique<FolderLock>(ProgramFolder::filePath(m_program.lock.fileName), m_program.lock.waitMs);
    return m_lock->outcome();
}
