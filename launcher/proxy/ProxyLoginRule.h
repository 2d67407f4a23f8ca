#pragma once

#include "net/ProxyVariables.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

// How the launcher answers the browser's requests for a proxy login, one proxy host at a time, as
// desktop browsers do. The login known for a proxy (the user's last answer, else the one written into
// the proxy variables) answers each request once, with no question; the same request asking again
// means that login was refused, so the user is asked. A wrong answer of the user is asked again; a
// cancel leaves this and every later request for that proxy refused for the run, so the many
// requests of one page never bring up one prompt each. A request that comes while the prompt for its
// proxy is open is refused.
class ProxyLoginRule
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

    // loginInVariables gives the login the proxy variables carry for a proxy host (empty: none).
    explicit ProxyLoginRule(std::function<ProxyLogin(const QString &proxyHost)> loginInVariables);

    Decision onRequest(const QString &proxyHost, const QString &requestUrl);
    // The prompt for a request has ended with the user's login, or with none (a cancel).
    void promptEnded(const QString &proxyHost, const QString &requestUrl, const ProxyLogin &answer);

private:
    struct HostState
    {
        bool userAnswered = false;
        ProxyLogin userLogin;
        // The requests the known login has answered.
        QSet<QString> answered;
        bool prompting = false;
        bool cancelled = false;
    };

    std::function<ProxyLogin(const QString &)> m_loginInVariables;
    QHash<QString, HostState> m_hosts;
};
