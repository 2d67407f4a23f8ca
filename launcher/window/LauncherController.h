#pragma once

#include "browser/BrowserEngine.h"
#include "loop/Timer.h"
#include "proxy/ProxyLoginEvents.h"
#include "update/UpdaterStartHold.h"

#include <QString>

#include <vector>

class Desktop;
class LauncherView;
class PortalOpening;
class ProcessStarter;
class QuitGate;
class Scheduler;
class WindowClosingListener;
class WindowSizing;

// The launcher window's rules: creates the browser once the engine accepts, shows the loader page,
// starts the server selection and the updater, and closes only after the engine has reported the
// browser gone. Main thread only.
class LauncherController : public BrowserLifecycleEvents, public ProxyLoginEvents, public UpdaterStartHold
{
public:
    // programFolder ends with "/".
    LauncherController(LauncherView &view, BrowserEngine &engine, WindowSizing &sizing, PortalOpening &portal,
                       Scheduler &scheduler, QuitGate &quitGate, Desktop &desktop, ProcessStarter &starter,
                       QString programFolder);
    ~LauncherController() override;

    LauncherController(const LauncherController &) = delete;
    LauncherController &operator=(const LauncherController &) = delete;

    // Window events.
    void start();
    void onShown();
    // True when the window may close now; the first call starts the close sequence.
    bool onCloseRequested();
    void onResized();
    void onMoved();

    // Each learns of the close before the browser is asked to close.
    void addClosingListener(WindowClosingListener *listener) { m_closingListeners.push_back(listener); }

    // ProxyLoginEvents
    void onProxyLoginAsked() override;
    void onProxyLoginAnswered(ProxyLoginAnswer answer) override;

    // UpdaterStartHold: a version on trial after its install starts its updater only once it has
    // confirmed its start. Held before the timer comes due, a start is made on release (at once when
    // the timer has come due).
    void holdUpdaterStart() override;
    void releaseUpdaterStart() override;

    // BrowserLifecycleEvents
    void onBrowserCreated() override;
    void onBrowserClosing() override;
    void onBrowserClosed() override;

    // "file://" + program folder (with its "/") + "/assets/loader.html".
    static QString loaderPageUrl(const QString &programFolder);

private:
    // Timer ticks; each handler turns its own timer off first.
    void onBrowserCreationRetry();
    void onSelectionDelayElapsed();
    void onUpdaterStartDue();

    Timer m_browserCreationRetryTimer;
    Timer m_selectionDelayTimer;
    Timer m_updaterStartTimer;

    LauncherView &m_view;
    BrowserEngine &m_engine;
    WindowSizing &m_sizing;
    PortalOpening &m_portal;
    QuitGate &m_quitGate;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    QString m_programFolder;

    void startUpdater();

    std::vector<WindowClosingListener *> m_closingListeners;

    bool m_canClose = false;
    bool m_updaterStarted = false;
    bool m_askingForProxyLogin = false;
    // The start came due while the proxy login dialog was open.
    bool m_updaterWaitsForProxyLogin = false;
    bool m_closing = false;
    // An accepted creation request whose browser has not been reported yet, or exists.
    bool m_browserRequested = false;
    // closeBrowser reached a browser (it does nothing before one exists).
    bool m_closeSent = false;
    bool m_panelDestroyed = false;
    bool m_updaterStartHeld = false;
    bool m_updaterStartDue = false; // came due while held
};
