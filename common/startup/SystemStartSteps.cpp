#include "startup/SystemStartSteps.h"

#include "config/CaBundle.h"
#include "config/ProgramFolder.h"
#include "log/LogCategories.h"
#include "log/LogHandler.h"
#include "net/ProxyCredentialStore.h"
#include "net/ProxyRouter.h"
#include "net/ProxySetup.h"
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
    // Proxy logins the launcher handed to the updater it started.
    ProxyCredentialStore::instance().takeFromEnvironment();

    ProxySetup::Inputs inputs;
    inputs.policyPath = policy.path();
    inputs.policyPacUrl = policy.networkSetting(QStringLiteral("proxy_pac_url"));
    inputs.policyProxy = policy.networkSetting(QStringLiteral("proxy"));
    inputs.policyNoProxy = policy.networkSetting(QStringLiteral("no_proxy"));
    inputs.pacVariable = qEnvironmentVariable("ZAV_PROXY_PAC_URL");
    const ProxyVariables variables;
    inputs.variablesSet = variables.proxyForUrl("https://example.com") || variables.proxyForUrl("http://example.com");
    inputs.desktop = &DesktopProxySettings::read;
    const ProxySetup proxies = ProxySetup::decide(inputs);
    m_proxyRefusal = proxies.refusal;
    // Where the program's own requests go: support sees a proxy that takes them elsewhere.
    if (m_proxyRefusal.isEmpty())
        qCInfo(logStartup).noquote() << "requests go by" << proxies.describe();
    ProxyRouter::instance().configure(proxies);
    return policy;
}

Endpoints::Loaded SystemStartSteps::loadEndpoints()
{
    Endpoints::Loaded loaded = Endpoints::load(m_program.endpoints);
    // A proxy setting of the wrong form is refused like an endpoint: it names its source itself.
    if (loaded.ok() && !m_proxyRefusal.isEmpty())
        loaded.message = m_proxyRefusal;
    return loaded;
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
