#pragma once

#include "BrowserEngine.h"
#include "LauncherSteps.h"
#include "Timer.h"

#include <QString>

class Desktop;
class LauncherView;
class ProcessStarter;
class Scheduler;

// The launcher window's rules: creates the browser once the engine accepts, shows the loader page,
// starts the server selection and the updater, and closes only after the engine has reported the
// browser gone. Main thread only.
class LauncherController : public BrowserLifecycleEvents
{
public:
    // The size types a resize reports.
    enum SizeType { SizeRestored = 0, SizeMinimized = 1, SizeMaximized = 2 };

    // programFolder ends with "/".
    LauncherController(LauncherView &view, BrowserEngine &engine, Scheduler &scheduler, Desktop &desktop,
                       ProcessStarter &starter, QString programFolder, LauncherSteps steps = {});
    ~LauncherController() override;

    LauncherController(const LauncherController &) = delete;
    LauncherController &operator=(const LauncherController &) = delete;

    // Window events.
    void start();
    void onShown();
    // True when the window may close now; the first call starts the close sequence.
    bool onCloseRequested();
    void onResized();
    void onSizeChanged(SizeType sizeType);
    void onMoved();

    // Timer ticks.
    void onBrowserCreationRetry();
    void onSelectionDelayElapsed();
    void onUpdaterStartDue();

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
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    QString m_programFolder;
    LauncherSteps m_steps;

    bool m_canClose = false;
    bool m_closing = false;
    // An accepted creation request whose browser has not been reported yet, or exists.
    bool m_browserRequested = false;
    // closeBrowser reached a browser (it does nothing before one exists).
    bool m_closeSent = false;
    bool m_panelDestroyed = false;
};
