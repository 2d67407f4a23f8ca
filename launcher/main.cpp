#include "BodyProbe.h"
#include "CaBundle.h"
#include "CurlDocumentDownloader.h"
#include "EngineSetup.h"
#include "Endpoints.h"
#include "ExtraCaTrust.h"
#include "InstallRecovery.h"
#include "LauncherBridgeHost.h"
#include "LauncherTheme.h"
#include "LauncherWindow.h"
#include "LocalClock.h"
#include "MainWindow.h"
#include "PageBridge.h"
#include "PortalSelector.h"
#include "PrintHandoff.h"
#include "ProcessStarter.h"
#include "ProgramFolder.h"
#include "QtBrowserEngine.h"
#include "QtScheduler.h"
#include "QuitRequestFilter.h"
#include "RenderingPath.h"
#include "UserLocale.h"
#include "WidgetGeometryWindow.h"
#include "WindowGeometry.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QWebEngineProfile>

#include <cstdio>
#include <memory>

namespace {
void showLoadFailure(const EngineSetup::LoadFailure &failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), EngineSetup::loadFailureText(failure),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // The engine runs this program again for each of its child processes; such a process is the
    // engine's alone and must not reach anything below.
    if (EngineSetup::isEngineChildProcess(argc, argv))
        return EngineSetup::runEngineChildProcess(argc, argv);

    // An update cut short leaves the program folder part old, part new: the old version goes back
    // before anything reads the folder.
    InstallRecovery::recoverAtStart(argv);

    // A misconfigured deployment must not silently send users elsewhere.
    const Endpoints::Loaded endpoints = Endpoints::load(Endpoints::Program::Launcher);
    const QString setupError = endpoints.ok() ? CaBundle::check() : endpoints.message;
    if (!setupError.isEmpty()) {
        std::fprintf(stderr, "zav: %s\n", qPrintable(setupError));
        return 2;
    }

    // Created first and freed last: the engine shuts down with it.
    auto GlobalCEFApp = std::make_unique<EngineSetup>();
    GlobalCEFApp->prepare(argc > 0 ? argv[0] : nullptr);

    QApplication application(GlobalCEFApp->argc(), GlobalCEFApp->argv());
    if (const auto failure = EngineSetup::checkEngineFiles()) {
        showLoadFailure(*failure);
        return 1;
    }
    RenderingPath::select();
    LauncherTheme::apply(application);
    // Titles the launcher's message boxes.
    QCoreApplication::setApplicationName(QStringLiteral("Kelmora Launcher"));
    // The window closes through its own sequence and ends the loop itself.
    application.setQuitOnLastWindowClosed(false);

    const QString programFolder = ProgramFolder::path();
    std::unique_ptr<QWebEngineProfile> profile(EngineSetup::createProfile(programFolder));
    int exitCode = 0;
    {
        QtScheduler scheduler;
        DetachedProcessStarter starter;
        X11Desktop desktop;
        QuitRequestFilter::install();

        LauncherWindow window;
        QtBrowserEngine engine(profile.get(), window.CEFWindowParent1());
        engine.setCertificateVerifier(ExtraCaTrust::fromEnvironment().check());

        WidgetGeometryWindow geometryWindow(window);
        WindowGeometry geometry(geometryWindow, ProgramFolder::filePath(QStringLiteral("settings.ini")));

        // The portal base chosen for this run; never stored.
        QString BaseUrl;
        LauncherBridgeHost bridgeHost(window, engine, geometry, BaseUrl);
        CurlDocumentDownloader documentDownloader;
        SystemLocalClock clock;
        PrintHandoff printHandoff(scheduler, documentDownloader, starter, bridgeHost, clock, programFolder);
        bridgeHost.setPrintHandoff(&printHandoff);
        PageBridge bridge(bridgeHost, endpoints.values.printBaseUrl);
        // One client for the whole run, so cookies from one probe go back on the next.
        BodyProbe Idhttp1;

        MainWindowSteps steps;
        steps.readSettingsAndSize = [&geometry] { geometry.FormCreate(); };
        steps.FormResize = [&geometry, &window] {
            if (!geometry.FormResize())
                window.showErrorReport(geometry.error());
        };
        steps.saveSizeOnMove = [&geometry, &window] {
            if (!geometry.FormMove())
                window.showErrorReport(geometry.error());
        };
        steps.SelectPortalServer = [&] {
            PortalSelector selector(Idhttp1, endpoints.values, [] { return GetUserLocaleName(); },
                                    {[&window](const QString &caption) { window.setCaption(caption); },
                                     [&engine](const QString &url) { engine.LoadURL(url); }},
                                    BaseUrl);
            selector.SelectPortalServer();
        };
        steps.Chromium1ConsoleMessage = [&bridge](const QString &message) { bridge.Chromium1ConsoleMessage(message); };
        steps.Chromium1LoadEnd = [&bridge](const std::optional<QString> &url) { bridge.Chromium1LoadEnd(url); };
        MainWindow Form1(window, engine, scheduler, desktop, starter, programFolder, std::move(steps));
        engine.setEventHandler(&Form1);
        window.setLogic(&Form1);
        window.setClosedHandler([] { QCoreApplication::exit(0); });

        Form1.FormCreate();
        window.show();
        exitCode = application.exec();
        engine.setEventHandler(nullptr);
        window.setLogic(nullptr);
    }
    profile.reset();
    GlobalCEFApp.reset();
    return exitCode;
}
