#pragma once

#include "BrowserEngine.h"
#include "MainWindowSteps.h"
#include "Timer.h"

#include <QString>

#include <atomic>

class Desktop;
class LauncherView;
class ProcessStarter;
class Scheduler;

// The launcher's main window: creates the browser once the engine accepts, shows the loader page,
// starts the server selection and the updater, refuses popups and context menus, and closes only
// after the engine has reported the browser gone.
//
// Engine events may arrive on the engine's thread: their handlers answer through their arguments and
// post everything else to the main thread. All other handlers run on the main thread.
class MainWindow : public BrowserEngineEvents
{
public:
    // The size types a resize reports.
    enum SizeType { SizeRestored = 0, SizeMinimized = 1, SizeMaximized = 2 };

    // programFolder ends with "/".
    MainWindow(LauncherView &view, BrowserEngine &engine, Scheduler &scheduler, Desktop &desktop,
               ProcessStarter &starter, QString programFolder, MainWindowSteps steps = {});
    ~MainWindow() override;

    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Window events.
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool &CanClose);
    void FormResize();
    void sizeMove(int sizeType);
    void windowMoved();
    void windowMoving();
    void enterMenuLoop(int wParam);
    void exitMenuLoop(int wParam);
    void ApplicationEvents1Restore();

    // Timer ticks.
    void Timer1Timer();
    void inittimerTimer();
    void updtimerTimer();

    // Engine events.
    void Chromium1AfterCreated();
    void Chromium1Close(CloseBrowserAction &aAction);
    void Chromium1BeforeClose();
    void Chromium1BeforePopup(WindowOpenDisposition targetDisposition, bool &Result);
    void Chromium1BeforeContextMenu(ContextMenuModel &model);

    // BrowserEngineEvents
    void OnAfterCreated() override { Chromium1AfterCreated(); }
    void OnClose(CloseBrowserAction &action) override { Chromium1Close(action); }
    void OnBeforeClose() override { Chromium1BeforeClose(); }
    void OnLoadEnd(bool isMainFrame, int httpStatusCode) override;
    void OnConsoleMessage(const QString &message, const QString &source, int line, bool &handled) override;
    void OnBeforePopup(const QString &targetUrl, WindowOpenDisposition disposition, bool userGesture,
                       bool &cancel) override;
    void OnBeforeContextMenu(ContextMenuModel &model) override { Chromium1BeforeContextMenu(model); }

    // "file://" + program folder (with its "/") + "/assets/loader.html".
    static QString loaderPageUrl(const QString &programFolder);

    bool canClose() const { return FCanClose; }
    bool closing() const { return FClosing; }

    // The window's timers, as designed; each handler turns its own timer off first.
    Timer Timer1;
    Timer inittimer;
    Timer updtimer;

private:
    void browserCreated(); // the engine has created the browser
    void browserDestroy(); // the engine is closing the browser: the host panel goes

    LauncherView &m_view;
    BrowserEngine &m_engine;
    Scheduler &m_scheduler;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    QString m_programFolder;
    MainWindowSteps m_steps;

    // Written by the engine's thread just before it posts the final close; read by the close query.
    std::atomic<bool> FCanClose{false};
    bool FClosing = false;
    // An accepted creation request whose browser has not been reported yet, or exists.
    bool m_browserRequested = false;
    // CloseBrowser reached a browser (it does nothing before one exists).
    bool m_closeSent = false;
    bool m_panelDestroyed = false;
};
