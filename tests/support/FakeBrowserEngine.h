#pragma once

#include "browser/BrowserEngine.h"

#include <QStringList>

#include <functional>

class FakeBrowserFrame : public BrowserFrame
{
public:
    QString url() const override { return currentUrl; }
    void runJavaScript(const QString &code) override { scripts << code; }

    QString currentUrl;
    QStringList scripts;
};

// The engine as the window's rules see it. The test plays the engine's side: it refuses creation as
// often as asked, and delivers the lifecycle events when the test says so (as the real engine's
// queued calls arrive). Every operation is written to log (shared with other fakes when the test
// wants one order); operations that the engine ignores while no browser is initialized are logged
// with " (ignored)".
class FakeBrowserEngine : public BrowserEngine
{
public:
    explicit FakeBrowserEngine(QStringList *sharedLog = nullptr) : log(sharedLog ? *sharedLog : m_ownLog) {}

    void setLifecycleHandler(BrowserLifecycleEvents *handler) override { events = handler; }
    void setPageHandler(PageEvents *handler) override { pageEvents = handler; }
    bool createBrowser() override;
    bool isInitialized() const override { return initialized; }
    void load(const QString &url) override;
    void closeBrowser() override;
    BrowserFrame *mainFrame() override { return hasMainFrame ? &frame : nullptr; }
    void destroyHostPanel() override { log << QStringLiteral("destroyHostPanel"); }

    // The engine's side.
    void reportCreated(); // isInitialized turns true, then onBrowserCreated
    void reportClosing(); // isInitialized turns false, then onBrowserClosing
    void reportClosed();  // onBrowserClosed
    int createAttempts() const { return m_createAttempts; }

    std::function<void(const QString &url)> onLoad; // the engine's time inside load(), when a test needs it
    int refusals = 0; // creation requests still to refuse
    bool initialized = false;
    bool creating = false;
    bool closing = false;
    bool hasMainFrame = true;
    FakeBrowserFrame frame;
    BrowserLifecycleEvents *events = nullptr;
    PageEvents *pageEvents = nullptr;
    QStringList &log;

private:
    QStringList m_ownLog;
    int m_createAttempts = 0;
};
