#include "window/LauncherController.h"

#include "log/LogCategories.h"
#include "window/ClearFolderFiles.h"
#include "desktop/Desktop.h"
#include "portal/PortalOpening.h"
#include "window/LauncherView.h"
#include "window/WindowClosingListener.h"
#include "window/WindowSizing.h"
#include "desktop/ProcessStarter.h"
#include "loop/HoldPoint.h"
#include "loop/QuitGate.h"
#include "Rendezvous.h"

namespace {
constexpr int browserCreationRetryMs = 500;
constexpr int selectionDelayMs = 250;
constexpr int updaterStartDelayMs = 2000;
} // namespace

LauncherController::LauncherController(LauncherView &view, BrowserEngine &engine, WindowSizing &sizing,
                                       PortalOpening &portal, Scheduler &scheduler, QuitGate &quitGate,
                                       Desktop &desktop, ProcessStarter &starter, QString programFolder)
    : m_browserCreationRetryTimer(scheduler, browserCreationRetryMs),
      m_selectionDelayTimer(scheduler, selectionDelayMs),
      m_updaterStartTimer(scheduler, updaterStartDelayMs),
      m_view(view),
      m_engine(engine),
      m_sizing(sizing),
      m_portal(portal),
      m_quitGate(quitGate),
      m_desktop(desktop),
      m_starter(starter),
      m_programFolder(std::move(programFolder))
{
    m_browserCreationRetryTimer.setOnTimer([this] { onBrowserCreationRetry(); });
    m_selectionDelayTimer.setOnTimer([this] { onSelectionDelayElapsed(); });
    m_updaterStartTimer.setOnTimer([this] { onUpdaterStartDue(); });
    // Armed with the window, before it is shown: the updater starts about two seconds from now.
    m_updaterStartTimer.setEnabled(true);
}

LauncherController::~LauncherController() = default;

QString LauncherController::loaderPageUrl(const QString &programFolder)
{
    // The folder keeps its own trailing "/", so the separator before "assets" comes out doubled.
    return QStringLiteral("file://") + programFolder + QStringLiteral("/assets/loader.html");
}

void LauncherController::start()
{
    m_canClose = false;
    m_closing = false;
    // The engine is already running with this folder as its cache; files it holds open stay.
    ClearFolderFiles(m_programFolder + QStringLiteral("appdata/cache"), FolderRecursion::TopLevelOnly);
    m_sizing.readSettingsAndSize();
}

void LauncherController::onShown()
{
    if (m_engine.createBrowser())
        m_browserRequested = true;
    else
        m_browserCreationRetryTimer.setEnabled(true);
}

void LauncherController::onBrowserCreationRetry()
{
    m_browserCreationRetryTimer.setEnabled(false);
    if (m_engine.createBrowser())
        m_browserRequested = true;
    else if (!m_engine.isInitialized())
        m_browserCreationRetryTimer.setEnabled(true);
}

void LauncherController::onSelectionDelayElapsed()
{
    m_selectionDelayTimer.setEnabled(false);
    m_portal.selectPortal();
}

void LauncherController::onUpdaterStartDue()
{
    m_updaterStartTimer.setEnabled(false);
    // Held for a trial's confirmation: the start is made on release.
    if (m_updaterStartHeld) {
        m_updaterStartDue = true;
        return;
    }
    // The updater takes a proxy login from its environment at its start: one the user is typing now
    // would reach it too late, so the start waits for the answer.
    if (m_askingForProxyLogin) {
        m_updaterWaitsForProxyLogin = true;
        return;
    }
    HoldPoint::reach("updater-start");
    startUpdater();
}

void LauncherController::onProxyLoginAsked()
{
    m_askingForProxyLogin = true;
}

void LauncherController::onProxyLoginAnswered(ProxyLoginAnswer answer)
{
    m_askingForProxyLogin = false;
    const bool waited = m_updaterWaitsForProxyLogin;
    m_updaterWaitsForProxyLogin = false;
    if (m_closing)
        return;
    // An updater started before the user gave a login went to the proxy without it and ends at its
    // refusal: it is started again with the login. While the first one still runs, its folder lock
    // ends the second at once.
    if (waited || (answer == ProxyLoginAnswer::LoginGiven && m_updaterStarted))
        startUpdater();
}

void LauncherController::startUpdater()
{
    // A quit request sent before the start came due wins over it, whichever the loop saw first.
    if (m_quitGate.takePendingQuit())
        return;
    m_updaterStarted = true;
    m_starter.start(m_programFolder + QStringLiteral("update"));
}

void LauncherController::holdUpdaterStart()
{
    m_updaterStartHeld = true;
}

void LauncherController::releaseUpdaterStart()
{
    if (!m_updaterStartHeld)
        return;
    m_updaterStartHeld = false;
    // Not while closing: the updater belongs to a launcher that goes on.
    if (m_updaterStartDue && !m_closing) {
        m_updaterStartDue = false;
        onUpdaterStartDue();
    }
}

bool LauncherController::onCloseRequested()
{
    if (!m_closing) {
        // A close from the user or the window manager: one way out. (The updater's quit request ends
        // the loop without a close, and so is never taken for the user's.)
        qCInfo(logStartup) << "the window is asked to close: closing";
        m_closing = true;
        m_view.hideWindow();
        for (WindowClosingListener *listener : m_closingListeners)
            listener->onWindowClosing();
        if (!m_browserRequested) {
            // No browser exists and none is on its way: there is nothing to wait for, and the retries
            // must not create one behind a hidden window.
            m_browserCreationRetryTimer.setEnabled(false);
            m_canClose = true;
        } else {
            // Before the browser is reported this does nothing; onBrowserCreated() closes it then.
            m_closeSent = m_engine.isInitialized();
            m_engine.closeBrowser();
        }
    }
    if (const Desktop::WindowId updater = m_desktop.findWindowByTitle(Rendezvous::updaterWindowTitle))
        m_desktop.postQuitRequest(updater);
    return m_canClose;
}

void LauncherController::onResized()
{
    m_sizing.onWindowResized();
}

void LauncherController::onMoved()
{
    m_sizing.onWindowMoved();
}

void LauncherController::onBrowserCreated()
{
    if (m_closing) {
        // The window was asked to close while the browser was on its way: close it now instead.
        if (!m_closeSent) {
            m_closeSent = true;
            m_engine.closeBrowser();
        }
        return;
    }
    // The delay counts from the loader page's request. The engine's first load also sets up the page
    // on this thread and returns only tens of milliseconds later.
    m_selectionDelayTimer.setEnabled(true);
    m_engine.load(loaderPageUrl(m_programFolder));
}

void LauncherController::onBrowserClosing()
{
    // The close completes when the host panel is gone.
    if (m_panelDestroyed)
        return;
    m_panelDestroyed = true;
    m_engine.destroyHostPanel();
}

void LauncherController::onBrowserClosed()
{
    m_canClose = true;
    m_view.requestClose();
}
