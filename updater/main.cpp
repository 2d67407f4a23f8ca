#include "config/CaBundle.h"
#include "config/Endpoints.h"
#include "desktop/FolderLock.h"
#include "log/LogCategories.h"
#include "log/LogHandler.h"
#include "download/Minisign.h"
#include "config/Policy.h"
#include "config/ProgramFolder.h"
#include "Rendezvous.h"
#include "desktop/SessionPlatform.h"
#include "ui/StartupError.h"
#include "check/UpdateGate.h"
#include "app/UpdaterApp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Support reads what the updater decided in update.log, beside the install script's lines.
    LogHandler::install(Rendezvous::updaterApplicationName, ProgramFolder::filePath(QStringLiteral("update.log")));
    // Our window must be an X11 window for the launcher to find and ask to quit, Wayland session or not.
    SessionPlatform::selectBeforeApplication();

    // The administrator's policy comes before the user's settings, and may leave nothing to do.
    const Policy policy = Policy::load();
    policy.writeToLog();
    policy.applyEndpoints();
    const QString folder = ProgramFolder::path();
    if (const QString why = UpdateGate::reasonToStay(policy, folder, UpdateGate::accessTo(folder)); !why.isEmpty()) {
        qCInfo(logUpdateCheck).noquote() << why;
        return 0;
    }

    // A misconfigured deployment is refused rather than sent elsewhere. Checked before the application
    // object exists, which needs a display: without one the message still reaches standard error.
    const Endpoints::Loaded endpoints = Endpoints::load(Endpoints::Program::Updater);
    QString setupError = endpoints.ok() ? Minisign::checkTrustedKeys(Minisign::trustedKey()) : endpoints.message;
    if (setupError.isEmpty())
        setupError = CaBundle::check();
    setupError = policy.attribute(setupError);
    if (!setupError.isEmpty()) {
        StartupError::report(argc > 0 ? argv[0] : nullptr, Rendezvous::updaterApplicationName, setupError, setupError);
        return 2;
    }

    // One updater per program folder, so one folder never has two downloads into one partial file.
    const FolderLock updaterLock(ProgramFolder::filePath(Rendezvous::updaterLockFileName), 0);
    if (updaterLock.outcome() == FolderLock::Outcome::Taken) {
        std::fprintf(stderr, "update: an updater already runs from this folder\n");
        return 0;
    }

    QApplication application(argc, argv);
    return UpdaterApp::run(application, endpoints.values.updateManifestUrl);
}
