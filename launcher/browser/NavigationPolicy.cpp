#include "browser/NavigationPolicy.h"

#include "config/Endpoints.h"

namespace {
QString normalHost(const QString &host)
{
    return host.toLower();
}
} // namespace

NavigationPolicy::NavigationPolicy(const QStringList &trustedHosts)
{
    for (const QString &host : trustedHosts)
        addTrustedHost(host);
}

void NavigationPolicy::addTrustedHost(const QString &host)
{
    const QString normal = normalHost(host);
    if (!normal.isEmpty() && !m_trustedHosts.contains(normal))
        m_trustedHosts << normal;
}

QStringList NavigationPolicy::trustedHosts(const Endpoints &endpoints)
{
    QStringList hosts;
    for (const QString &url : {endpoints.primaryPortalUrl, endpoints.mirrorPortalUrl1, endpoints.mirrorPortalUrl2,
                               endpoints.euPortalUrl, endpoints.intlPortalUrl, endpoints.runTypeUrl,
                               endpoints.printBaseUrl}) {
        const QString host = QUrl(url).host();
        if (!host.isEmpty() && !hosts.contains(host))
            hosts << host;
    }
    for (const QString &host : endpoints.allowedHosts) {
        if (!hosts.contains(host))
            hosts << host;
    }
    return hosts;
}

bool NavigationPolicy::trusts(const QString &host) const
{
    return !host.isEmpty() && m_trustedHosts.contains(normalHost(host));
}

NavigationPolicy::Decision NavigationPolicy::decide(const QUrl &url, Frame frame, Initiator initiator, Step step) const
{
    if (frame == Frame::Sub)
        return Decision::LoadInside;
    // The launcher loads only its own pages: the loader page and the chosen portal's.
    if (initiator == Initiator::Launcher && step == Step::Request)
        return Decision::LoadInside;

    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return trusts(url.host()) ? Decision::LoadInside : Decision::OpenInDefaultBrowser;
    // Which local file may open is the local-file gate's rule (only the loader page, as the whole page).
    if (scheme == QLatin1String("file"))
        return Decision::LoadInside;
    // A mail link opens the user's mail program, as it would from any browser.
    if (scheme == QLatin1String("mailto"))
        return Decision::OpenInDefaultBrowser;
    // Everything else a page starts in the window: about:, data:, blob: and filesystem: pages would
    // run under the trusted page's relaxed rules with content of the page's making; other schemes
    // would start whatever program the desktop has registered for them.
    return Decision::Refuse;
}
