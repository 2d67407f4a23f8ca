#pragma once

#include "browser/BrowserEngine.h"
#include "loop/Timer.h"

#include <QString>

class Desktop;
class LauncherParts;
class LauncherView;
class ProcessStarter;
class QuitGate;
class Scheduler;

// The launcher window's rules: creates the browser once the engine accepts, shows the loader page,
// starts the server selection and the updater, and closes only after the engine has reported the
// browser gone. Main thread only.
class LauncherController : public BrowserLifecycleEvents
{
public:
    // programFolder ends with "/".
    LauncherController(LauncherView &view, BrowserEngine &engine, LauncherParts &parts, Scheduler &scheduler,
                       QuitGate &quitGate, Desktop &desktop, ProcessStarter &starter, QString programFolder);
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

    // Timer ticks.
    void onBrowserCreationRetry();
    void onSelectionDelayElapsed();
    void onUpdaterStartDue();

    // The user's answer to the proxy login dialog.
    enum class ProxyLoginAnswer { LoginGiven, Cancelled };
    void onProxyLoginAnswered(ProxyLoginAnswer answer);

    // A version on trial after its install starts its updater only once it has confirmed its start:
    // until then the updater that installed it still runs and holds the updater's lock. Held before
    // the timer comes due, a start is made on release (at once when the timer has come due).
    void holdUpdaterStart();
    void releaseUpdaterStart();

    // BrowserLifecycleEvents
    void onBrowserCreated() override;
    void onBrowserClosing() override;
    void onBrowserClosed() override;

    // "file://" + program folder (with its "/") + "/assets/loader.html".
    static QString loaderPageUrl(const QString &programFolder);

    bool canClose() const { return m_canClose; }
    bool closing() const { return m_closing; }

    // Each handler turns its own timer off first.
    Timer browserCreationRetryTimer;
    Timer selectionDelayTimer;
    Timer updaterStartTimer;

private:
    LauncherView &m_view;
    BrowserEngine &m_engine;
    LauncherParts &m_parts;
    QuitGate &m_quitGate;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    QString m_programFolder;

    void startUpdater();

    bool m_canClose = false;
    bool m_updaterStarted = false;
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
