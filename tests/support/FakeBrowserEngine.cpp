#include "FakeBrowserEngine.h"

bool FakeBrowserEngine::CreateBrowser()
{
    ++m_createAttempts;
    bool accepted = false;
    if (!creating && !initialized && !closing) {
        if (refusals > 0)
            --refusals;
        else
            accepted = creating = true;
    }
    log << QStringLiteral("CreateBrowser -> %1").arg(accepted ? "true" : "false");
    return accepted;
}

void FakeBrowserEngine::LoadURL(const QString &url)
{
    log << QStringLiteral("LoadURL %1%2").arg(url, initialized ? "" : " (ignored)");
}

void FakeBrowserEngine::CloseBrowser(bool force)
{
    log << QStringLiteral("CloseBrowser force=%1%2").arg(force ? "true" : "false", initialized ? "" : " (ignored)");
    if (initialized)
        closing = true;
}

void FakeBrowserEngine::NotifyMoveOrResizeStarted()
{
    log << QStringLiteral("NotifyMoveOrResizeStarted%1").arg(initialized ? "" : " (ignored)");
}

void FakeBrowserEngine::setOsmodalLoop(bool on)
{
    osmodalLoop = on;
    log << QStringLiteral("OsmodalLoop %1").arg(on ? "true" : "false");
}

void FakeBrowserEngine::reportCreated()
{
    creating = false;
    initialized = true;
    if (events)
        events->OnAfterCreated();
}

CloseBrowserAction FakeBrowserEngine::reportClose()
{
    CloseBrowserAction action = CloseBrowserAction::Close;
    if (events)
        events->OnClose(action);
    initialized = false;
    return action;
}

void FakeBrowserEngine::reportBeforeClose()
{
    closing = false;
    if (events)
        events->OnBeforeClose();
}
