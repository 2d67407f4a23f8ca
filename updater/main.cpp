#include "app/UpdaterApp.h"
#include "check/UpdateGate.h"
#include "desktop/SessionPlatform.h"
#include "download/Minisign.h"
#include "install/InstallModes.h"
#include "startup/SystemStartSteps.h"
#include "Rendezvous.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The install's steps change only the program folder: no window, log, policy or updater lock.
    if (const std::optional<int> status = InstallModes::run(argc, argv))
        return *status;

    ProgramStart::Program updater;
    // Support reads what the updater decided in update.log, beside the install script's lines.
    updater.log = {Rendezvous::updaterApplicationName, QStringLiteral("update.log")};
    updater.refusal = {Rendezvous::updaterApplicationName, QString()};
    updater.endpoints = Endpoints::Program::Updater;
    // One updater per program folder, so one folder never has two downloads into one partial file.
    updater.lock = {Rendezvous::updaterLockFileName, 0, [] {
                        std::fprintf(stderr, "update: an updater already runs from this folder\n");
                        return 0;
                    }};
    // Our window must be an X11 window for the launcher to find and ask to quit, Wayland session or not.
    // Chosen before the checks, so that a refusal's box is on it too.
    updater.afterLog = &SessionPlatform::selectBeforeApplication;
    // The administrator's policy may leave nothing to do.
    updater.afterPolicy = &UpdateGate::endStatus;
    updater.checkKeys = [] { return Minisign::checkTrustedKeys(Minisign::trustedKey()); };

    SystemStartSteps steps(updater, argc, argv);
    // "update --now", for a support call: a phased release is taken at once; the policy and a
    // version that failed here still hold.
    const OfferRule::Phase phase = OfferRule::phaseFromArguments(argc, argv);
    return ProgramStart(updater, steps).run([&argc, argv, phase](const Endpoints &endpoints) {
        QApplication application(argc, argv);
        return UpdaterApp::run(application, endpoints.updateManifestUrl, phase);
    });
}
