#include "browser/NavigationGuard.h"

#include "desktop/ProcessStarter.h"
#include "log/LogCategories.h"

namespace {
// What the log may show of an address: its scheme and host, never its path or query (they can carry
// tokens and personal data).
QString shownTarget(const QUrl &url)
{
    return url.host().isEmpty() ? url.scheme() + QLatin1Char(':') : url.scheme() + QStringLiteral("://") + url.host();
}
} // namespace

NavigationGuard::NavigationGuard(NavigationPolicy policy, ProcessStarter &starter)
    : m_policy(std::move(policy)), m_starter(starter)
{
}

bool NavigationGuard::allows(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    using Policy = NavigationPolicy;
    if (!isMainFrame)
        return m_policy.decide(url, Policy::Frame::Sub, Policy::Initiator::Page, Policy::Step::Request) ==
               Policy::Decision::LoadInside;
    // Only the launcher's own load() is a typed navigation; pages cannot make one. The engine reports
    // a server redirect (and a script's navigation while a page is still loading) as a redirect.
    const Policy::Initiator initiator =
        type == QWebEnginePage::NavigationTypeTyped ? Policy::Initiator::Launcher : Policy::Initiator::Page;
    const Policy::Step step =
        type == QWebEnginePage::NavigationTypeRedirect ? Policy::Step::ServerRedirect : Policy::Step::Request;

    // The launcher loads only its own pages. The portal base it chose may be one that the run-type
    // document named rather than one of the settings: the portal's pages there are the portal's own.
    if (initiator == Policy::Initiator::Launcher && step == Policy::Step::Request &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        m_policy.addTrustedHost(url.host());

    switch (m_policy.decide(url, Policy::Frame::Main, initiator, step)) {
    case Policy::Decision::LoadInside:
        qCInfo(logNavigation, "loading %s in the window", qPrintable(shownTarget(url)));
        return true;
    case Policy::Decision::OpenInDefaultBrowser:
        qCInfo(logNavigation, "handing %s to the default browser", qPrintable(shownTarget(url)));
        // One argument, no shell: the address cannot become an option or a command.
        m_starter.start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
        return false;
    case Policy::Decision::Refuse:
        qCInfo(logNavigation, "refusing to show %s in the window", qPrintable(shownTarget(url)));
        return false;
    }
    return false;
}

bool NavigationGuard::trustsPage(const QUrl &pageUrl) const
{
    const QString scheme = pageUrl.scheme();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && m_policy.trusts(pageUrl.host());
}
