#include "app/LauncherApp.h"

#include "LauncherTexts.h"
#include "Rendezvous.h"
#include "bridge/PageBridge.h"
#include "bridge/PageEventGate.h"
#include "browser/ExtraCaTrust.h"
#include "browser/NavigationGuard.h"
#include "browser/NavigationPolicy.h"
#include "browser/QtBrowserEngine.h"
#include "certificate/ClientCertificateFeature.h"
#include "config/Endpoints.h"
#include "config/Policy.h"
#include "config/ProgramFolder.h"
#include "crash/CrashPage.h"
#include "crash/RendererRecovery.h"
#include "find/FindFeature.h"
#include "desktop/ProcessStarter.h"
#include "desktop/QuitRequestGate.h"
#include "desktop/SessionPlatform.h"
#include "desktop/X11Desktop.h"
#include "download/BrowserDownloads.h"
#include "log/LogCategories.h"
#include "loop/MainLoop.h"
#include "loop/QtScheduler.h"
#include "offline/OfflinePage.h"
#include "pageprint/PagePrintFeature.h"
#include "offline/PortalConnection.h"
#include "permission/DesktopNotifications.h"
#include "permission/PermissionFeature.h"
#include "portal/BodyProbe.h"
#include "portal/PortalSelectionRunner.h"
#include "portal/UserLocale.h"
#include "print/CurlDocumentDownloader.h"
#include "print/LocalClock.h"
#include "print/PrintHandoff.h"
#include "proxy/EngineProxyLogin.h"
#include "proxy/UpdaterLoginHandoff.h"
#include "signin/EngineServerLogin.h"
#include "signin/NegotiateHosts.h"
#include "startup/EngineSetup.h"
#include "startup/LauncherTheme.h"
#include "startup/RenderingPath.h"
#include "update/ScriptUpdateTrial.h"
#include "update/StartConfirmation.h"
#include "update/TrialPageWatch.h"
#include "window/LauncherController.h"
#include "window/LauncherWindow.h"
#include "window/WidgetGeometryWindow.h"
#include "window/WindowSettings.h"
#include "zoom/ZoomFeature.h"

#include <QApplication>
#include <QWebEngineProfile>

namespace {
// What must be settled before the engine starts with the profile: the drawing path, the look, the
// title of message boxes, and that the window alone decides when the program ends.
void prepareApplication(QApplication &application)
{
    RenderingPath::select();
    LauncherTheme::apply(application);
    QCoreApplication::setApplicationName(Rendezvous::launcherApplicationName);
    // The window closes through its own sequence and ends the loop itself.
    application.setQuitOnLastWindowClosed(false);
}
} // namespace

// The launcher's parts. Each is given, when made, only parts made before it; what must meet later is
// connected in connectRoutes().
struct LauncherApp::Parts
{
    Parts(const Endpoints &endpoints, QWebEngineProfile *engineProfile)
        : profile(engineProfile),
          selection(scheduler, portalProbe, endpoints, [] { return userLocaleName(); }),
          navigationGuard(NavigationPolicy(NavigationPolicy::trustedHosts(endpoints)), starter),
          engine(scheduler, profile.get(), window.browserPanel(),
                 LocalFileGate(QStringList{LauncherController::loaderPageUrl(programFolder), offlinePage.url(),
                                           crashPage.url()}),
                 navigationGuard),
          rendererRecovery(engine, crashPage),
          printHandoff(scheduler, quitGate, documentDownloader, starter, window, clock, programFolder),
          connection(scheduler, selection, offlinePage, engine, window, pageGate),
          bridge(engine, window, connection, rendererRecovery, printHandoff, settings.installedVersion(),
                 endpoints.printBaseUrl),
          controller(window, engine, settings, connection, scheduler, quitGate, desktop, starter, programFolder),
          proxyLogin(&window, controller),
          startConfirmation(updateTrial, {LauncherController::loaderPageUrl(programFolder), crashPage.url()}, controller),
          trialPageWatch(startConfirmation, window, connection)
    {
    }

    const QString programFolder = ProgramFolder::path();
    QtScheduler scheduler;
    DetachedProcessStarter starter;
    X11Desktop desktop;
    QuitRequestGate quitGate;
    // Outlives every page of the engine.
    std::unique_ptr<QWebEngineProfile> profile;

    LauncherWindow window;
    WidgetGeometryWindow geometryWindow{window};
    WindowSettings settings{geometryWindow, window, ProgramFolder::filePath(Rendezvous::settingsFileName)};

    BodyProbe portalProbe;
    PortalSelectionRunner selection;
    // Beside the engine's storage: the program folder is the launcher's own and writable.
    OfflinePage offlinePage{programFolder + QStringLiteral("appdata/offline.html")};
    CrashPage crashPage{programFolder + QStringLiteral("appdata/crash.html")};
    // Only the portal's own sites open in the window; others go to the default browser.
    NavigationGuard navigationGuard;
    QtBrowserEngine engine;
    RendererRecovery rendererRecovery;
    // Files that the portal's pages offer, saved into the user's download folder.
    BrowserDownloads downloads{starter, [this](const QUrl &pageUrl) { return navigationGuard.trustsPage(pageUrl); },
                               Policy::load().browserSetting(QStringLiteral("download_folder"))};

    CurlDocumentDownloader documentDownloader{scheduler};
    SystemLocalClock clock;
    PrintHandoff printHandoff;
    PagePrintFeature pagePrint{printHandoff, programFolder};
    ZoomFeature zoom{ProgramFolder::filePath(Rendezvous::settingsFileName)};
    FindFeature find;

    PageEventGate pageGate;
    PortalConnection connection;
    PageBridge bridge;
    LauncherController controller;
    EngineProxyLogin proxyLogin;
    EngineServerLogin serverLogin;
    ClientCertificateFeature clientCertificates{
        ClientCertificateRule::fromPolicySetting(Policy::load().browserSetting(QStringLiteral("client_certificate_hosts")))};
    PermissionFeature permissions{[guard = &navigationGuard](const QString &host) { return guard->trusts(host); }};
    DesktopNotifications notifications;

    ScriptUpdateTrial updateTrial{scheduler, programFolder};
    StartConfirmation startConfirmation;
    TrialPageWatch trialPageWatch;
};

LauncherApp::LauncherApp(QApplication &application, const Endpoints &endpoints)
{
    prepareApplication(application);
    m_parts = std::make_unique<Parts>(endpoints, EngineSetup::createProfile(ProgramFolder::path()));
    connectRoutes(*m_parts);
}

// The routes, each from where it starts:
//  - a probe result: selection → connection → engine loads the login page;
//  - a console message: engine → trial watch → connection → gate → bridge → print hand-off → viewer;
//  - a failed load: engine → trial watch → connection → offline page; its button: bridge → connection
//    → selection again, as the network watch and the retry pauses do;
//  - a page shown: engine → trial watch → start confirmation → the updater's start released;
//  - a renderer's end: engine → renderer recovery → the page again, or the crash page; its button:
//    bridge → renderer recovery → the page again.
void LauncherApp::connectRoutes(Parts &parts)
{
    parts.pageGate.passTo(parts.bridge);
    parts.engine.setPageHandler(&parts.trialPageWatch);
    parts.engine.setLifecycleHandler(&parts.controller);
    parts.engine.setProxyLoginAnswerer(&parts.proxyLogin);
    parts.engine.addPageFeature(&parts.serverLogin);
    parts.engine.setRendererHandler(&parts.rendererRecovery);
    parts.engine.setCertificateVerifier(ExtraCaTrust::fromEnvironment().check());
    parts.engine.addPageFeature(&parts.clientCertificates);
    parts.engine.addPageFeature(&parts.permissions);
    parts.notifications.presentFor(*parts.profile);
    QObject::connect(&parts.notifications, &DesktopNotifications::clicked, &parts.window, &LauncherWindow::comeForward);
    parts.engine.addPageFeature(&parts.downloads);
    parts.downloads.watch(*parts.profile);
    parts.engine.addPageFeature(&parts.pagePrint);
    parts.engine.addPageFeature(&parts.zoom);
    parts.engine.addPageFeature(&parts.find);

    parts.controller.addClosingListener(&parts.connection);
    parts.controller.addClosingListener(&parts.printHandoff);
    parts.controller.addClosingListener(&parts.startConfirmation);
    UpdaterLoginHandoff::install(parts.starter, parts.programFolder + QStringLiteral("update"));

    parts.window.setController(&parts.controller);
    parts.window.setClosedHandler([] { MainLoop::requestEnd(); });

    // The servers are probed while the window and the loader page come up; what the selection shows
    // and loads waits for the selection delay after the loader page. Not before the engine has
    // started: its start keeps both processor cores of a small machine busy, and probes running
    // alongside it slowed it down as much as they took themselves.
    parts.selection.start();
}

LauncherApp::~LauncherApp()
{
    // What they still hold points at the window and the engine, which go first.
    m_parts->engine.setLifecycleHandler(nullptr);
    m_parts->engine.setPageHandler(nullptr);
    m_parts->engine.setProxyLoginAnswerer(nullptr);
    m_parts->engine.setRendererHandler(nullptr);
    m_parts->window.setController(nullptr);
}

int LauncherApp::run()
{
    m_parts->controller.start();
    m_parts->window.show();
    const int status = QApplication::exec();
    qCInfo(logStartup) << "the launcher ends with status" << status;
    return status;
}

int LauncherApp::runWithEngine(int argc, char **argv, const Endpoints &endpoints)
{
    auto engineSetup = std::make_unique<EngineSetup>();
    // Freed last: the engine shuts down with it.
    engineSetup->prepare(argc > 0 ? argv[0] : nullptr, NegotiateHosts::switchesForThisRun());
    // Our windows must be X11 windows for the updater to find and ask to quit, Wayland session or not.
    SessionPlatform::selectBeforeApplication();
    QApplication application(engineSetup->argc(), engineSetup->argv());
    if (EngineSetup::reportMissingEngineFiles())
        return 1;
    const int exitCode = LauncherApp(application, endpoints).run();
    engineSetup.reset();
    return exitCode;
}
