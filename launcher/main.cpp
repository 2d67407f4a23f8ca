#include "config/CaBundle.h"
#include "config/Endpoints.h"
#include "startup/EngineSetup.h"
#include "desktop/FolderLock.h"
#include "update/InstallRecovery.h"
#include "app/LauncherApp.h"
#include "log/LogHandler.h"
#include "config/Policy.h"
#include "config/ProgramFolder.h"
#include "startup/RunningLauncher.h"
#include "Rendezvous.h"
#include "desktop/SessionPlatform.h"
#include "ui/StartupError.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    // The engine runs this program again for each of its child processes, which are the engine's alone.
    if (EngineSetup::isEngineChildProcess(argc, argv))
        return EngineSetup::runEngineChildProcess(argc, argv);

    // What the launcher decided, for support: zav.log in the program folder.
    LogHandler::install(QStringLiteral("zav"), ProgramFolder::filePath(QStringLiteral("zav.log")));

    // An update cut short leaves the folder part old, part new: the old version goes back first.
    InstallRecovery::recoverAtStart(argv);
    // The administrator's policy: its [endpoints] win over the user's variables.
    const Policy policy = Policy::load();
    policy.writeToLog();
    policy.applyEndpoints();

    // A misconfigured deployment must not silently send users elsewhere.
    const Endpoints::Loaded endpoints = Endpoints::load(Endpoints::Program::Launcher);
    const QString setupError = policy.attribute(endpoints.ok() ? CaBundle::check() : endpoints.message);
    if (!setupError.isEmpty()) {
        StartupError::report(argc > 0 ? argv[0] : nullptr, Rendezvous::launcherApplicationName,
                             QStringLiteral("zav: ") + setupError, setupError);
        return 2;
    }

    // One launcher (and browser profile) per folder: a second start raises the first window and ends.
    const FolderLock launcherLock(ProgramFolder::filePath(Rendezvous::launcherLockFileName), RunningLauncher::lockWaitMs);
    if (launcherLock.outcome() == FolderLock::Outcome::Taken)
        return RunningLauncher::bringToFront();

    auto engineSetup = std::make_unique<EngineSetup>();
    engineSetup->prepare(argc > 0 ? argv[0] : nullptr); // freed last: the engine shuts down with it
    // Our windows must be X11 windows for the updater to find and ask to quit, Wayland session or not.
    SessionPlatform::selectBeforeApplication();
    QApplication application(engineSetup->argc(), engineSetup->argv());
    if (EngineSetup::reportMissingEngineFiles())
        return 1;
    const int exitCode = LauncherApp(application, endpoints.values).run();
    engineSetup.reset();
    return exitCode;
}
