/*
 * Imitates a browser's lifecycle with three flags that gate creation and that the report methods
 * move on. closeBrowser only marks closing; initialized stays true until reportClosing, and
 * reportClosed then allows creation again.
 */
#include "FakeBrowserEngine.h"

bool FakeBrowserEngine::createBrowser()
{
    ++m_createAttempts;
    bool accepted = false;
    if (!creating && !initialized && !closing) {
        // A refusal is spent only when creation was otherwise possible: with refusals at 2, the
        // third such call succeeds.
        if (refusals > 0)
            --refusals;
        else
            accepted = creating = true;
    }
    log << QStringLiteral("createBrowser -> %1").arg(accepted ? "true" : "false");
    return accepted;
}

void FakeBrowserEngine::load(const QString &url)
{
    log << QStringLiteral("load %1%2").arg(url, initialized ? "" : " (ignored)");
    if (onLoad)
        onLoad(url);
}

void FakeBrowserEngine::closeBrowser()
{
    log << QStringLiteral("closeBrowser%1").arg(initialized ? "" : " (ignored)");
    if (initialized)
        closing = true;
}

void FakeBrowserEngine::reportCreated()
{
    creating = false;
    initialized = true;
    // The flags change first, so the handler already sees the new state.
    if (events)
        events->onBrowserCreated();
}

void FakeBrowserEngine::reportClosing()
{
    initialized = false;
    if (events)
        events->onBrowserClosing();
}

void FakeBrowserEngine::reportClosed()
{
    closing = false;
    if (events)
        events->onBrowserClosed();
}
