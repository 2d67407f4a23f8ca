#include "BodyProbe.h"
#include "CaBundle.h"
#include "CurlDocumentDownloader.h"
#include "Endpoints.h"
#include "EngineProxyLogin.h"
#include "EngineSetup.h"
#include "ExtraCaTrust.h"
#include "FolderLock.h"
#include "InstallRecovery.h"
#include "LauncherBridgeHost.h"
#include "LauncherController.h"
#include "LauncherTheme.h"
#include "LauncherWindow.h"
#include "LocalClock.h"
#include "LogCategories.h"
#include "LogHandler.h"
#include "MessageBox.h"
#include "NavigationGuard.h"
#include "PageBridge.h"
#include "PageEventGate.h"
#include "Policy.h"
#include "PortalSelectionRunner.h"
#include "PrintHandoff.h"
#include "ProcessStarter.h"
#include "ProgramFolder.h"
#include "ProxyCredentialStore.h"
#include "QtBrowserEngine.h"
#include "QtScheduler.h"
#include "QuitRequestFilter.h"
#include "RenderingPath.h"
#include "RunningLauncher.h"
#include "StartupError.h"
#include "Rendezvous.h"
#include "SessionPlatform.h"
#include "UserLocale.h"
#include "WidgetGeometryWindow.h"
#include "WindowGeometry.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QWebEngineProfile>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // The engine runs this program again for each of its child processes; such a process is the
    // engine's alone and must not reach anything below.
    if (EngineSetup::isEngineChildProcess(argc, argv))
        return EngineSetup::runEngineChildProcess(argc, argv);
    // What the launcher decided, for support: zav.log in the program folder.
    LogHandler::install(QStringLiteral("zav"), ProgramFolder::filePath(QStringLiteral("zav.log")));

    // An update cut short leaves the program folder part old, part new: the old version goes back
    // before anything reads the folder.
    InstallRecovery::recoverAtStart(argv);

    // The administrator's policy: its [endpoints] win over the user's variables.
    const Policy policy = Policy::load();
    for (const QString &line : policy.logLines())
        qCInfo(logPolicy).noquote() << line;
    policy.applyEndpoints();

    // A misconfigured deployment must not silently send users elsewhere.
    const Endpoints::Loaded endpoints = Endpoints::load(Endpoints::Program::Launcher);
    const QString setupError = policy.attribute(endpoints.ok() ? CaBundle::check() : endpoints.message);
    if (!setupError.isEmpty()) {
        StartupError::report(argc > 0 ? argv[0] : nullptr, Rendezvous::launcherApplicationName,
                             QStringLiteral("zav: ") + setupError, setupError);
        return 2;
    }

    // One launcher per program folder, one browser profile per launcher: a second start (a double
    // click twice) brings the running window forward instead, and starts no updater.
    const FolderLock launcherLock(ProgramFolder::filePath(Rendezvous::launcherLockFileName), RunningLauncher::lockWaitMs);
    if (launcherLock.outcome() == FolderLock::Outcome::Taken) {
        std::fprintf(stderr, "zav: a launcher already runs from this folder; its window is brought to the front\n");
        RunningLauncher::bringToFront();
        return 0;
    }

    // Created first and freed last: the engine shuts down with it.
    auto engineSetup = std::make_unique<EngineSetup>();
    engineSetup->prepare(argc > 0 ? argv[0] : nullptr);

    // Our windows must be X11 windows for the updater to find and ask to quit, Wayland session or not.
    SessionPlatform::selectBeforeApplication();
    QApplication application(engineSetup->argc(), engineSetup->argv());
    if (const auto failure = EngineSetup::checkEngineFiles()) {
        MessageBox::showTitled(QMessageBox::Critical, QStringLiteral("Error"), EngineSetup::loadFailureText(*failure),
                               nullptr, MessageBox::Placement::AlwaysOnTop);
        return 1;
    }
    QtScheduler scheduler;
    BodyProbe portalProbe;
    PortalSelectionRunner portalSelection(scheduler, portalProbe, endpoints.values,
                                          [] { return userLocaleName(); });
    RenderingPath::select();
    LauncherTheme::apply(application);
    // Titles the launcher's message boxes.
    QCoreApplication::setApplicationName(Rendezvous::launcherApplicationName);
    // The window closes through its own sequence and ends the loop itself.
    application.setQuitOnLastWindowClosed(false);

    const QString programFolder = ProgramFolder::path();
    std::unique_ptr<QWebEngineProfile> profile(EngineSetup::createProfile(programFolder));
    // The servers are probed while the window and the loader page come up; what the selection shows
    // and loads waits for the selection delay after the loader page. Not before the engine has
    // started: its start keeps both processor cores of a small machine busy, and probes running
    // alongside it slowed it down as much as they took themselves.
    portalSelection.start();
    int exitCode = 0;
    {
        DetachedProcessStarter starter;
        X11Desktop desktop;
        QuitRequestFilter::install();
        // Only the portal's own sites open in the window; others go to the default browser.
        NavigationGuard navigationGuard(NavigationPolicy(NavigationPolicy::trustedHosts(endpoints.values)), starter);

        LauncherWindow window;
        QtBrowserEngine engine(profile.get(), window.browserPanel());
        engine.setCertificateVerifier(ExtraCaTrust::fromEnvironment().check());
        engine.setLoaderPage(LauncherController::loaderPageUrl(programFolder));
        engine.setNavigationGuard(&navigationGuard);
        // A proxy that asks for a login gets the one in the proxy variables, else the user's; the
        // updater gets the user's through its environment, never on its command line.
        EngineProxyLogin proxyLogin(&window);
        engine.setProxyLoginHandler([&proxyLogin](const QString &proxyHost, const QString &requestUrl,
                                                  QAuthenticator *authenticator) {
            proxyLogin.answer(proxyHost, requestUrl, authenticator);
        });
        const QString updaterProgram = programFolder + QStringLiteral("update");
        starter.setEnvironmentAdjust([updaterProgram](const QString &program, QProcessEnvironment &environment) {
            if (program == updaterProgram)
                ProxyCredentialStore::instance().addTo(environment);
        });

        WidgetGeometryWindow geometryWindow(window);
        WindowGeometry geometry(geometryWindow, ProgramFolder::filePath(Rendezvous::settingsFileName));

        // The portal base chosen for this run; never stored.
        QString chosenPortalBase;
        LauncherBridgeHost bridgeHost(window, engine, geometry, chosenPortalBase);
        CurlDocumentDownloader documentDownloader(scheduler);
        SystemLocalClock clock;
        PrintHandoff printHandoff(scheduler, documentDownloader, starter, bridgeHost, clock, programFolder);
        bridgeHost.setPrintHandoff(&printHandoff);
        PageBridge bridge(bridgeHost, endpoints.values.printBaseUrl);
        PageEventGate pageEvents(bridge);

        LauncherSteps steps;
        steps.readSettingsAndSize = [&geometry] { geometry.sizeFromSettings(); };
        steps.onResized = [&geometry, &window] {
            if (!geometry.onResized())
                window.showErrorReport(geometry.error());
        };
        steps.saveSizeOnMove = [&geometry, &window] {
            if (!geometry.onMoved())
                window.showErrorReport(geometry.error());
        };
        steps.selectPortal = [&portalSelection, &pageEvents, &window, &engine, &chosenPortalBase] {
            pageEvents.hold();
            portalSelection.deliverTo({[&window](const QString &caption) { window.setCaption(caption); },
                                       [&engine, &chosenPortalBase, &pageEvents](const QString &base,
                                                                                  const QString &url) {
                                           chosenPortalBase = base;
                                           engine.load(url);
                                           pageEvents.release();
                                       }});
        };
        steps.takePendingQuitRequest = [] { return QuitRequestFilter::takePendingRequest(); };
        printHandoff.setPendingQuitCheck(steps.takePendingQuitRequest);
        steps.cancelTransfers = [&portalSelection, &printHandoff] {
            portalSelection.cancel();
            printHandoff.cancel();
        };
        LauncherController controller(window, engine, scheduler, desktop, starter, programFolder, std::move(steps));
        engine.setLifecycleHandler(&controller);
        engine.setPageHandler(&pageEvents);
        window.setController(&controller);
        window.setClosedHandler([] { QCoreApplication::exit(0); });

        controller.start();
        window.show();
        exitCode = application.exec();
        // What it still holds points at the window and the engine, which end here.
        portalSelection.cancel();
        engine.setLifecycleHandler(nullptr);
        engine.setPageHandler(nullptr);
        window.setController(nullptr);
    }
    profile.reset();
    engineSetup.reset();
    return exitCode;
}
