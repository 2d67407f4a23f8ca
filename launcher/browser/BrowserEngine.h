#pragma once

#include <QString>

#include <optional>

// The page currently in the browser.
class BrowserFrame
{
public:
    virtual ~BrowserFrame() = default;
    virtual QString url() const = 0;
    virtual void runJavaScript(const QString &code) = 0;
};

// What the browser's life reports to the window's rules: created, closing (the host panel may go
// now), closed. Each arrives as one queued call on the main thread, in the order the engine raised it.
class BrowserLifecycleEvents
{
public:
    virtual ~BrowserLifecycleEvents() = default;
    virtual void onBrowserCreated() = 0;
    virtual void onBrowserClosing() = 0;
    virtual void onBrowserClosed() = 0;
};

// What the pages report to the page bridge, each as one queued call on the main thread, in the order
// the engine raised them.
class PageEvents
{
public:
    virtual ~PageEvents() = default;
    virtual void onConsoleMessage(const QString &message) = 0;
    // Every load end of every frame. mainFrameUrl: the main frame's URL as it was when the load ended;
    // empty when the browser had no main frame.
    virtual void onLoadFinished(const std::optional<QString> &mainFrameUrl) = 0;
    // A main-frame load of failedUrl that ended because no server could be reached (LoadFailure), in
    // place of its load end. Unless handled, it is a load end like any other (the engine shows its own
    // error page).
    virtual void onNetworkFailure(const std::optional<QString> &mainFrameUrl, const QString &failedUrl)
    {
        Q_UNUSED(failedUrl);
        onLoadFinished(mainFrameUrl);
    }
};

// The embedded browser of the main window. Order: createBrowser until true; onBrowserCreated; page
// operations and events; closeBrowser; onBrowserClosing; destroyHostPanel; onBrowserClosed.
class BrowserEngine
{
public:
    virtual ~BrowserEngine() = default;

    virtual void setLifecycleHandler(BrowserLifecycleEvents *events) = 0;
    virtual void setPageHandler(PageEvents *events) = 0;

    // True: creation requested and onBrowserCreated follows. False: nothing started (a browser exists,
    // is being created or is closing).
    virtual bool createBrowser() = 0;
    // True from just before onBrowserCreated until onBrowserClosing.
    virtual bool isInitialized() const = 0;
    // These two do nothing while isInitialized() is false.
    virtual void load(const QString &url) = 0;
    virtual void closeBrowser() = 0;

    // The main frame, or null while there is no browser.
    virtual BrowserFrame *mainFrame() = 0;
    // Destroys the host panel and with it the browser's view.
    virtual void destroyHostPanel() = 0;
};
