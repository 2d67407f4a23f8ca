#pragma once

#include "browser/NavigationPolicy.h"

#include <QWebEnginePage>

class ProcessStarter;

// Applies the navigation policy to the engine's navigation requests: says whether one goes ahead in
// the window, and hands an address meant for the default browser to xdg-open.
class NavigationGuard
{
public:
    // The starter gives xdg-open the user's environment, not the one set for our engine.
    NavigationGuard(NavigationPolicy policy, ProcessStarter &starter);

    // True when the navigation goes ahead in the window.
    bool allows(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame);
    // Whether pages of the host are the portal's own, the chosen portal base included.
    bool trusts(const QString &host) const { return m_policy.trusts(host); }
    // True for a page of a trusted host (the portal's own), as the window has learnt them so far; the
    // launcher's local pages and every other scheme are not.
    bool trustsPage(const QUrl &pageUrl) const;

private:
    NavigationPolicy m_policy;
    ProcessStarter &m_starter;
};
