#include "MainWindow.h"

#include "ClearFolderFiles.h"
#include "Desktop.h"
#include "LauncherView.h"
#include "ProcessStarter.h"
#include "Scheduler.h"

namespace {
constexpr int timer1IntervalMs = 500;
constexpr int inittimerIntervalMs = 250;
constexpr int updtimerIntervalMs = 2000;
const QString updaterTitle = QStringLiteral("ZAV Updator");
} // namespace

MainWindow::MainWindow(LauncherView &view, BrowserEngine &engine, Scheduler &scheduler, Desktop &desktop,
                       ProcessStarter &starter, QString programFolder, MainWindowSteps steps)
    : Timer1(scheduler, timer1IntervalMs),
      inittimer(scheduler, inittimerIntervalMs),
      updtimer(scheduler, updtimerIntervalMs),
      m_view(view),
      m_engine(engine),
      m_scheduler(scheduler),
      m_desktop(desktop),
      m_starter(starter),
      m_programFolder(std::move(programFolder)),
      m_steps(std::move(steps))
{
    Timer1.setOnTimer([this] { Timer1Timer(); });
    inittimer.setOnTimer([this] { inittimerTimer(); });
    updtimer.setOnTimer([this] { updtimerTimer(); });
    // Armed with the window, before it is shown: the updater starts about two seconds from now.
    updtimer.setEnabled(true);
}

MainWindow::~MainWindow() = default;

QString MainWindow::loaderPageUrl(const QString &programFolder)
{
    // The folder keeps its own trailing "/", so the separator before "assets" comes out doubled.
    return QStringLiteral("file://") + programFolder + QStringLiteral("/assets/loader.html");
}

void MainWindow::FormCreate()
{
    FCanClose = false;
    FClosing = false;
    // The engine is already running with this folder as its cache; files it holds open stay.
    ClearFolderFiles(m_programFolder + QStringLiteral("appdata/cache"), FolderRecursion::TopLevelOnly);
    if (m_steps.readSettingsAndSize)
        m_steps.readSettingsAndSize();
}

void MainWindow::FormShow()
{
    if (m_engine.CreateBrowser())
        m_browserRequested = true;
    else
        Timer1.setEnabled(true);
}

void MainWindow::Timer1Timer()
{
    Timer1.setEnabled(false);
    if (m_engine.CreateBrowser())
        m_browserRequested = true;
    else if (!m_engine.Initialized())
        Timer1.setEnabled(true);
}

void MainWindow::inittimerTimer()
{
    inittimer.setEnabled(false);
    if (m_steps.SelectPortalServer)
        m_steps.SelectPortalServer();
}

void MainWindow::updtimerTimer()
{
    updtimer.setEnabled(false);
    m_starter.start(m_programFolder + QStringLiteral("update"));
}

void MainWindow::FormCloseQuery(bool &CanClose)
{
    CanClose = FCanClose;
    if (!FClosing) {
        FClosing = true;
        m_view.hideWindow();
        if (!m_browserRequested) {
            // No browser exists and none is on its way: there is nothing to wait for, and the retries
            // must not create one behind a hidden window.
            Timer1.setEnabled(false);
            FCanClose = true;
            CanClose = true;
        } else {
            // Before the browser is reported this does nothing; browserCreated() closes it then.
            m_closeSent = m_engine.Initialized();
            m_engine.CloseBrowser(true);
        }
    }
    if (const Desktop::WindowId updater = m_desktop.FindWindowByTitle(updaterTitle))
        m_desktop.postQuitRequest(updater);
}

void MainWindow::FormResize()
{
    if (m_steps.FormResize)
        m_steps.FormResize();
}

void MainWindow::sizeMove(int sizeType)
{
    if (sizeType != SizeMaximized)
        return;
    const QSize outer = m_view.outerSize();
    m_view.setPanelWidth(outer.width());
    m_view.setPanelHeight(outer.height());
}

void MainWindow::windowMoved()
{
    m_engine.NotifyMoveOrResizeStarted();
    if (m_steps.saveSizeOnMove)
        m_steps.saveSizeOnMove();
}

void MainWindow::windowMoving()
{
    m_engine.NotifyMoveOrResizeStarted();
}

void MainWindow::enterMenuLoop(int wParam)
{
    // Only the window's own menu; a shortcut menu leaves the engine alone.
    if (wParam == 0)
        m_engine.setOsmodalLoop(true);
}

void MainWindow::exitMenuLoop(int wParam)
{
    if (wParam == 0)
        m_engine.setOsmodalLoop(false);
}

void MainWindow::ApplicationEvents1Restore()
{
    m_engine.NotifyMoveOrResizeStarted();
}

void MainWindow::browserCreated()
{
    if (FClosing) {
        // The window was asked to close while the browser was on its way: close it now instead.
        if (!m_closeSent) {
            m_closeSent = true;
            m_engine.CloseBrowser(true);
        }
        return;
    }
    m_engine.LoadURL(loaderPageUrl(m_programFolder));
    inittimer.setEnabled(true);
}

void MainWindow::browserDestroy()
{
    if (m_panelDestroyed)
        return;
    m_panelDestroyed = true;
    m_engine.destroyHostPanel();
}

void MainWindow::Chromium1AfterCreated()
{
    m_scheduler.post([this] { browserCreated(); });
}

void MainWindow::Chromium1Close(CloseBrowserAction &aAction)
{
    m_scheduler.post([this] { browserDestroy(); });
    // The close completes when the host panel is gone, not by a close request from the engine.
    aAction = CloseBrowserAction::Delay;
}

void MainWindow::Chromium1BeforeClose()
{
    FCanClose = true;
    m_scheduler.post([this] { m_view.requestClose(); });
}

void MainWindow::Chromium1BeforePopup(WindowOpenDisposition targetDisposition, bool &Result)
{
    switch (targetDisposition) {
    case WindowOpenDisposition::NewForegroundTab:
    case WindowOpenDisposition::NewBackgroundTab:
    case WindowOpenDisposition::NewPopup:
    case WindowOpenDisposition::NewWindow:
        Result = true;
        break;
    default:
        Result = false;
        break;
    }
}

void MainWindow::Chromium1BeforeContextMenu(ContextMenuModel &model)
{
    model.clear();
}

void MainWindow::OnLoadEnd(bool, int)
{
    // The URL as it is now: by the time the main thread runs, the page may have moved on.
    BrowserFrame *frame = m_engine.mainFrame();
    std::optional<QString> url;
    if (frame)
        url = frame->GetUrl();
    m_scheduler.post([this, url] {
        if (m_steps.Chromium1LoadEnd)
            m_steps.Chromium1LoadEnd(url);
    });
}

void MainWindow::OnConsoleMessage(const QString &message, const QString &, int, bool &)
{
    // The message is never marked handled.
    m_scheduler.post([this, message] {
        if (m_steps.Chromium1ConsoleMessage)
            m_steps.Chromium1ConsoleMessage(message);
    });
}

void MainWindow::OnBeforePopup(const QString &, WindowOpenDisposition disposition, bool, bool &cancel)
{
    Chromium1BeforePopup(disposition, cancel);
}
