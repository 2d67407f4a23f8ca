#pragma once

#include "bridge/CrashPageActions.h"
#include "browser/RendererEvents.h"
#include "crash/RendererCrashRule.h"

#include <QElapsedTimer>
#include <QString>

class BrowserEngine;
class CrashPage;

// Brings the window back after its renderer ended abnormally: the page is loaded again at once, or, when
// the renderer keeps ending, the crash page shows with a button that loads the page again. Main thread
// only.
class RendererRecovery : public RendererEvents, public CrashPageActions
{
public:
    RendererRecovery(BrowserEngine &engine, CrashPage &crashPage);

    void onRendererEnded(Ending ending, int exitCode, const QString &pageUrl) override;

    bool isCrashPage(const QString &url) const override;
    void reloadAfterCrash() override;

private:
    BrowserEngine &m_engine;
    CrashPage &m_crashPage;
    RendererCrashRule m_rule;
    QElapsedTimer m_clock;
    // The page the crash page stands for.
    QString m_crashedUrl;
};
