/*
 * Hooks into the starter's environment step: a program equal to updaterProgram gets the stored
 * proxy login, read when the hook runs.
 */
#include "proxy/UpdaterLoginHandoff.h"

#include "desktop/ProcessStarter.h"
#include "net/ProxyCredentialStore.h"

#include <QProcessEnvironment>

void UpdaterLoginHandoff::install(DetachedProcessStarter &starter, const QString &updaterProgram)
{
    starter.setEnvironmentAdjust([updaterProgram](const QString &program, QProcessEnvironment &environment) {
        if (program == updaterProgram)
            ProxyCredentialStore::instance().addTo(environment);
    });
}
