#pragma once

#include <QString>

// Where a page asks a navigation to go; numbered as the engine numbers them.
enum class WindowOpenDisposition {
    Unknown = 0,
    SuppressOpen = 1,
    CurrentTab = 2,
    SingletonTab = 3,
    NewForegroundTab = 4,
    NewBackgroundTab = 5,
    NewPopup = 6,
    NewWindow = 7,
    SaveToDisk = 8,
    OffTheRecord = 9,
    IgnoreAction = 10,
};

enum class CloseBrowserAction { Cancel = 0, Delay = 1, Close = 2 };

class ContextMenuModel
{
public:
    virtual ~ContextMenuModel() = default;
    virtual void clear() = 0;
};

class BrowserFrame
{
public:
    virtual ~BrowserFrame() = default;
    virtual QString GetUrl() const = 0;
    virtual void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int startLine) = 0;
};

// What the engine reports. Handlers run on the engine's user-interface thread and answer only
// through their arguments; everything else they cause is posted to the main thread.
class BrowserEngineEvents
{
public:
    virtual ~BrowserEngineEvents() = default;
    virtual void OnAfterCreated() = 0;
    virtual void OnClose(CloseBrowserAction &action) = 0;
    virtual void OnBeforeClose() = 0;
    virtual void OnLoadEnd(bool isMainFrame, int httpStatusCode) = 0;
    virtual void OnConsoleMessage(const QString &message, const QString &source, int line, bool &handled) = 0;
    virtual void OnBeforePopup(const QString &targetUrl, WindowOpenDisposition disposition, bool userGesture,
                               bool &cancel) = 0;
    virtual void OnBeforeContextMenu(ContextMenuModel &model) = 0;
};

// The embedded browser of the main window. Order: CreateBrowser until true; OnAfterCreated; page
// operations and events; CloseBrowser; OnClose; host panel destroyed; OnBeforeClose.
class BrowserEngine
{
public:
    virtual ~BrowserEngine() = default;

    virtual void setEventHandler(BrowserEngineEvents *events) = 0;

    // True: creation requested and OnAfterCreated follows. False: nothing started (engine not ready,
    // or a browser exists, is being created or is closing).
    virtual bool CreateBrowser() = 0;
    // True from just before OnAfterCreated until OnClose has been answered.
    virtual bool Initialized() const = 0;
    // These three do nothing while Initialized() is false.
    virtual void LoadURL(const QString &url) = 0;
    virtual void CloseBrowser(bool force) = 0;
    virtual void NotifyMoveOrResizeStarted() = 0;
    virtual void setOsmodalLoop(bool on) = 0;

    // The main frame, or null while there is no browser.
    virtual BrowserFrame *mainFrame() = 0;
    // Destroys the host panel and with it the browser's view.
    virtual void destroyHostPanel() = 0;
};
