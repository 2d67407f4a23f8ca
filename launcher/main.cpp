#include "app/LauncherApp.h"
#include "startup/EngineSetup.h"
#include "update/InstallRecovery.h"
#include "startup/RunningLauncher.h"
#include "startup/SystemStartSteps.h"
#include "Rendezvous.h"

int main(int argc, char **argv)
{
    // The engine runs this program again for each of its child processes, which are the engine's alone.
    if (EngineSetup::isEngineChildProcess(argc, argv))
        return EngineSetup::runEngineChildProcess(argc, argv);

    ProgramStart::Program launcher;
    launcher.log = {QStringLiteral("zav"), QStringLiteral("zav.log")}; // what the launcher decided, for support
    launcher.refusal = {Rendezvous::launcherApplicationName, QStringLiteral("zav: ")};
    launcher.endpoints = Endpoints::Program::Launcher;
    // One launcher (and browser profile) per folder: a second start raises the first window and ends.
    launcher.lock = {Rendezvous::launcherLockFileName, RunningLauncher::lockWaitMs, &RunningLauncher::bringToFront};
    // An update cut short leaves the folder part old, part new: the old version goes back first.
    launcher.afterLog = [argv] { InstallRecovery::recoverAtStart(argv); };

    SystemStartSteps steps(launcher, argc, argv);
    return ProgramStart(launcher, steps).run([argc, argv](const Endpoints &endpoints) {
        return LauncherApp::runWithEngine(argc, argv, endpoints);
    });
}
