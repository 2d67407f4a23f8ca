#pragma once

#include "signin/LoginPromptRule.h"

#include <QString>
#include <QUrl>

// How the launcher answers a server's request for a login (HTTP authentication: Basic, Digest, NTLM),
// by the login prompt's rule with a server and the realm it names as the site. The user's answers
// are kept for the run, in memory. A cancel stands for the page it was given in: the page's other
// requests to that server and realm are refused without a question, and a new page may ask again.
class ServerLoginRule
{
public:
    using Action = LoginPromptRule::Action;
    using Decision = LoginPromptRule::Decision;

    // The server as the dialog names it: its host, with the port when the address gives one.
    static QString serverName(const QUrl &requestUrl);
    // Where a login is valid: the scheme, the host, the port and the realm.
    static QString site(const QUrl &requestUrl, const QString &realm);

    Decision onRequest(const QUrl &requestUrl, const QString &realm);
    // The prompt has ended with the user's login, or with none (a cancel).
    void promptEnded(const QUrl &requestUrl, const QString &realm, const ProxyLogin &answer);
    // The window begins to load another page.
    void onPageStarted();

private:
    LoginPromptRule m_rule;
};
