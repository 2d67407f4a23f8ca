#pragma once

#include "BrowserEngine.h"

#include <QStringList>

#include <functional>

class FakeBrowserFrame : public BrowserFrame
{
public:
    QString GetUrl() const override { return url; }
    void ExecuteJavaScript(const QString &code, const QString &scriptUrl, int startLine) override
    {
        scripts << QStringLiteral("%1|%2|%3").arg(code, scriptUrl).arg(startLine);
    }

    QString url;
    QStringList scripts; // "code|script URL|start line"
};

// The engine as the main window sees it. The test plays the engine's side: it refuses creation as
// often as asked, and raises the events when the test says so. Every operation is written to log
// (shared with other fakes when the test wants one order); operations that the engine ignores while
// no browser is initialized are logged with " (ignored)".
class FakeBrowserEngine : public BrowserEngine
{
public:
    explicit FakeBrowserEngine(QStringList *sharedLog = nullptr) : log(sharedLog ? *sharedLog : m_ownLog) {}

    void setEventHandler(BrowserEngineEvents *handler) override { events = handler; }
    bool CreateBrowser() override;
    bool Initialized() const override { return initialized; }
    void LoadURL(const QString &url) override;
    void CloseBrowser(bool force) override;
    void NotifyMoveOrResizeStarted() override;
    void setOsmodalLoop(bool on) override;
    BrowserFrame *mainFrame() override { return hasMainFrame ? &frame : nullptr; }
    void destroyHostPanel() override { log << QStringLiteral("destroyHostPanel"); }

    // The engine's side.
    void reportCreated();                   // Initialized turns true, then OnAfterCreated
    CloseBrowserAction reportClose();       // OnClose; Initialized turns false once it is answered
    void reportBeforeClose();               // OnBeforeClose
    int createAttempts() const { return m_createAttempts; }

    int refusals = 0; // creation requests still to refuse
    bool initialized = false;
    bool creating = false;
    bool closing = false;
    bool osmodalLoop = false;
    bool hasMainFrame = true;
    FakeBrowserFrame frame;
    BrowserEngineEvents *events = nullptr;
    QStringList &log;

private:
    QStringList m_ownLog;
    int m_createAttempts = 0;
};
