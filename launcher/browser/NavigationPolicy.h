#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

struct Endpoints;

// Where a navigation of the browser goes. Portal pages run without the same-origin policy (they call
// the print and viewer hosts across origins), so any page shown in the window could read what the
// portal answers with the user's cookies. Only pages of trusted hosts therefore load in the window's
// main frame; a page's way to any other site (a link, a script, a form, a server redirect) goes to
// the user's default browser, where the same-origin policy holds. Sub-frames are the portal page's
// own choice and load as it asks.
class NavigationPolicy
{
public:
    enum class Decision { LoadInside, OpenInDefaultBrowser, Refuse };
    enum class Frame { Main, Sub };
    // Who asked for it: the launcher (its loader page, the chosen portal's login page) or a page.
    enum class Initiator { Launcher, Page };
    // A server's redirect of a navigation under way, or the navigation's first request.
    enum class Step { Request, ServerRedirect };

    // Hosts in any letter case; IPv6 hosts without brackets.
    explicit NavigationPolicy(const QStringList &trustedHosts = {});

    // The hosts the launcher's own settings name: the five portal bases, the run-type document and
    // the print host, then the administrator's allowed hosts.
    static QStringList trustedHosts(const Endpoints &endpoints);

    Decision decide(const QUrl &url, Frame frame, Initiator initiator, Step step) const;
    bool trusts(const QString &host) const;
    // Trusts one more host: the portal base the selection chose may be one the run-type document named.
    void addTrustedHost(const QString &host);

private:
    QStringList m_trustedHosts;
};
