#pragma once

#include "net/ProxyVariables.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

// How the launcher answers the browser's requests for a login, one site at a time (a proxy host, or
// a server and the realm it names), as desktop browsers do. The login known for a site (the user's
// last answer, else one the launcher was given, as in the proxy variables) answers each request
// once, with no question; the same request asking again means that login was refused, so the user
// is asked. A wrong answer of the user is asked again; a cancel leaves this and every later request
// for that site refused until forgetCancels(), so the many requests of one page never bring up one
// prompt each. A request that comes while the prompt for its site is open is refused.
// Sites compare without letter case.
class LoginPromptRule
{
public:
    enum class Action {
        Answer, // with the decision's login, no question
        Ask,    // show the prompt; report its end with promptEnded()
        Refuse, // leave the browser's refusal
    };
    struct Decision
    {
        Action action;
        ProxyLogin login; // with Answer
    };

    // givenLogin gives the login the launcher was given for a site (empty: none); none at all when
    // not set.
    explicit LoginPromptRule(std::function<ProxyLogin(const QString &site)> givenLogin = {});

    Decision onRequest(const QString &site, const QString &requestUrl);
    // The prompt for a request has ended with the user's login, or with none (a cancel).
    void promptEnded(const QString &site, const QString &requestUrl, const ProxyLogin &answer);
    // The user may be asked again for the sites they cancelled (a new page, say); the logins they
    // gave are kept.
    void forgetCancels();

private:
    struct SiteState
    {
        bool userAnswered = false;
        ProxyLogin userLogin;
        // The requests the known login has answered.
        QSet<QString> answered;
        bool prompting = false;
        bool cancelled = false;
    };

    std::function<ProxyLogin(const QString &)> m_givenLogin;
    QHash<QString, SiteState> m_sites;
};
