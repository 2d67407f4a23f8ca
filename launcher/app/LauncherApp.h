#pragma once

#include "app/NetworkReturnWatch.h"
#include "portal/BodyProbe.h"
#include "print/CurlDocumentDownloader.h"
#include "window/EngineProxyLogin.h"
#include "config/Endpoints.h"
#include "config/InstalledVersion.h"
#include "window/LauncherController.h"
#include "window/LauncherParts.h"
#include "window/LauncherWindow.h"
#include "print/LocalClock.h"
#include "print/ModalMessageBox.h"
#include "browser/NavigationGuard.h"
#include "browser/OfflinePage.h"
#include "bridge/PageBridge.h"
#include "bridge/PageBridgeHost.h"
#include "bridge/PageEventGate.h"
#include "portal/PortalSelectionEvents.h"
#include "portal/PortalSelectionRunner.h"
#include "print/PrintHandoff.h"
#include "portal/RetrySchedule.h"
#include "desktop/ProcessStarter.h"
#include "browser/QtBrowserEngine.h"
#include "loop/QtScheduler.h"
#include "desktop/QuitRequestGate.h"
#include "window/WidgetGeometryWindow.h"
#include "window/WindowGeometry.h"
#include "desktop/X11Desktop.h"
#include "update/ScriptUpdateTrial.h"
#include "update/StartConfirmation.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QApplication;
class QWebEngineProfile;

// The launcher's parts and the routes between them: the window's rules, the browser, the portal
// selection, the page bridge and the print hand-off. Made once the application object exists and
// the set-up has been checked (the engine's set-up outlives it); run() shows the window and runs the
// main loop until the window has closed.
class LauncherApp : private LauncherParts,
                    private PortalSelectionEvents,
                    private PageEvents,
                    private PageBridgeHost,
                    private ModalMessageBox
{
public:
    LauncherApp(QApplication &application, const Endpoints &endpoints);
    ~LauncherApp() override;

    LauncherApp(const LauncherApp &) = delete;
    LauncherApp &operator=(const LauncherApp &) = delete;

    int run();

private:
    void connectProxyLogin();

    // The window's rules ask for these.
    void readSettingsAndSize() override;
    void onWindowResized() override;
    void onWindowMoved() override;
    void selectPortal() override;
    void onWindowClosing() override;
    bool isAskingForProxyLogin() const override;

    // The portal selection reports these: a probe result reaches the login page here.
    void onCaption(const QString &caption) override;
    void onPortalChosen(const PortalChoice &choice) override;

    // The engine's page events pass here on their way to the page bridge: a portal page that arrived
    // ends the pauses' growth, the chosen page failing for the network brings the offline page, and
    // a page shown confirms an update's trial.
    void onConsoleMessage(const QString &message) override;
    void onLoadFinished(const std::optional<QString> &mainFrameUrl) override;
    void onNetworkFailure(const std::optional<QString> &mainFrameUrl, const QString &failedUrl) override;

    // No server can be reached: the offline page shows and the next try waits.
    void showOfflinePage();
    void tryAgainNow();

    // The page bridge asks for these.
    void setCaption(const QString &caption) override;
    BrowserFrame *mainFrame() override;
    void load(const QString &url) override;
    QString baseUrl() const override { return m_portalBase; }
    int versionMajor() const override { return m_installedVersion.versionMajor; }
    int versionMinor() const override { return m_installedVersion.versionMinor; }
    void printDocument(const QString &documentUrl, const QString &localName) override;
    bool isOfflinePage(const QString &url) const override { return m_offlinePage.isShownAt(url); }
    void retryConnection() override;

    // The print hand-off's message box.
    void showMessage(const QString &text) override;

    const QString m_programFolder;
    const QString m_settingsPath;
    QtScheduler m_scheduler;
    BodyProbe m_portalProbe;
    PortalSelectionRunner m_portalSelection;
    // While no server can be reached: the page that says so and when the servers are tried again.
    OfflinePage m_offlinePage;
    RetrySchedule m_retries;
    std::unique_ptr<NetworkReturnWatch> m_networkWatch;
    std::unique_ptr<QWebEngineProfile> m_profile;
    DetachedProcessStarter m_starter;
    X11Desktop m_desktop;
    QuitRequestGate m_quitGate;
    // Only the portal's own sites open in the window; others go to the default browser.
    NavigationGuard m_navigationGuard;
    LauncherWindow m_window;
    EngineProxyLogin m_proxyLogin;
    QtBrowserEngine m_engine;
    WidgetGeometryWindow m_geometryWindow;
    WindowGeometry m_geometry;
    CurlDocumentDownloader m_documentDownloader;
    SystemLocalClock m_clock;
    PrintHandoff m_printHandoff;
    PageBridge m_bridge;
    PageEventGate m_pageEvents;
    LauncherController m_controller;
    ScriptUpdateTrial m_updateTrial;
    StartConfirmation m_startConfirmation;

    // The portal base chosen for this run; never stored.
    QString m_portalBase;
    // The login page the selection chose, and the hosts it tried on the way.
    QString m_chosenLoginUrl;
    QStringList m_triedHosts;
    // The offline page was asked for and no server has answered since.
    bool m_offline = false;
    bool m_closing = false;
    InstalledVersion m_installedVersion;
};
