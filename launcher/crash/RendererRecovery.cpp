/*
 * Turns each renderer end into an action on the engine. The end is timed on the object's own clock
 * and judged by m_rule, which picks between doing nothing, loading the same address again and
 * showing the crash page. m_crashedUrl carries the address from the moment the crash page is shown
 * to the click on its button, which comes back through reloadAfterCrash().
 */
#include "crash/RendererRecovery.h"

#include "browser/BrowserEngine.h"
#include "crash/CrashPage.h"
#include "log/LogCategories.h"

#include <QUrl>

namespace {
const char *endingName(RendererEvents::Ending ending)
{
    switch (ending) {
    case RendererEvents::Ending::Normal:
        return "normally";
    case RendererEvents::Ending::Abnormal:
        return "abnormally";
    case RendererEvents::Ending::Crashed:
        return "by a crash";
    case RendererEvents::Ending::Killed:
        return "killed";
    }
    return "somehow";
}

// What the log may show of an address: its scheme and host, never its path or query.
QString shown(const QString &url)
{
    const QUrl address(url);
    return address.isLocalFile() ? QStringLiteral("a local page") : address.scheme() + QStringLiteral("://") + address.host();
}
} // namespace

RendererRecovery::RendererRecovery(BrowserEngine &engine, CrashPage &crashPage)
    : m_engine(engine), m_crashPage(crashPage)
{
    // elapsed() has a meaning only once the clock has started; the rule needs only the differences
    // between readings.
    m_clock.start();
}

void RendererRecovery::onRendererEnded(Ending ending, int exitCode, const QString &pageUrl)
{
    // A crash of the crash page itself still stands for the page before it.
    const QString url = m_crashPage.isShownAt(pageUrl) ? m_crashedUrl : pageUrl;
    const RendererCrashRule::Action action = m_rule.onRendererEnded(ending, m_clock.elapsed());
    qCInfo(logNavigation, "the page's renderer ended %s (exit code %d) on %s", endingName(ending), exitCode,
           qPrintable(shown(url)));
    switch (action) {
    case RendererCrashRule::Action::Nothing:
        return;
    case RendererCrashRule::Action::LoadAgain:
        qCInfo(logNavigation) << "loading the page again";
        // An end reported without an address leaves nothing to load.
        if (!url.isEmpty())
            m_engine.load(url);
        return;
    case RendererCrashRule::Action::ShowCrashPage:
        m_crashedUrl = url;
        qCWarning(logNavigation) << "the renderer keeps ending: showing the crash page";
        if (m_crashPage.write())
            m_engine.load(m_crashPage.url());
        else
            qCWarning(logNavigation).noquote() << "the crash page could not be written to" << m_crashPage.filePath();
        return;
    }
}

bool RendererRecovery::isCrashPage(const QString &url) const
{
    return m_crashPage.isShownAt(url);
}

// The rule's record of recent ends stays as it is, so if the renderer ends abnormally again while
// two earlier ends are less than a minute old, the crash page comes straight back.
void RendererRecovery::reloadAfterCrash()
{
    qCInfo(logNavigation) << "the crash page's button: loading the page again";
    if (!m_crashedUrl.isEmpty())
        m_engine.load(m_crashedUrl);
}
