/*
 * Turns a proxy's login request into a filled or a null authenticator. The rule decides first;
 * only its Ask opens the dialog, and the rule hears the dialog's result before the authenticator
 * is set. The two events bracket the dialog, so a listener can hold work back while the user
 * types.
 */
#include "proxy/EngineProxyLogin.h"

#include "net/ProxyCredentialStore.h"
#include "proxy/ProxyLoginDialog.h"
#include "proxy/ProxyLoginEvents.h"

#include <QAuthenticator>

EngineProxyLogin::EngineProxyLogin(QWidget *dialogParent, ProxyLoginEvents &events, ProxyVariables variables)
    : m_dialogParent(dialogParent),
      m_events(events),
      m_variables(std::move(variables)),
      m_rule([this](const QString &host) { return m_variables.loginForHost(host); })
{
}

void EngineProxyLogin::answerProxyLogin(const QString &proxyHost, const QString &requestUrl,
                                        QAuthenticator *authenticator)
{
    const ProxyLoginRule::Decision decision = m_rule.onRequest(proxyHost, requestUrl);
    switch (decision.action) {
    case ProxyLoginRule::Action::Answer:
        authenticator->setUser(decision.login.user);
        authenticator->setPassword(decision.login.password);
        return;
    case ProxyLoginRule::Action::Refuse:
        *authenticator = QAuthenticator();
        return;
    case ProxyLoginRule::Action::Ask:
        break;
    }
    m_events.onProxyLoginAsked();
    const std::optional<ProxyLogin> login = ProxyLoginDialog::ask(proxyHost, m_dialogParent.data());
    // Until this call the rule refuses further requests for the host. A cancel goes in as an empty
    // login.
    m_rule.promptEnded(proxyHost, requestUrl, login.value_or(ProxyLogin()));
    if (login) {
        // Stored before the LoginGiven event, so a listener that starts the updater on it finds
        // the login in the store.
        ProxyCredentialStore::instance().remember(proxyHost, *login);
        authenticator->setUser(login->user);
        authenticator->setPassword(login->password);
        m_events.onProxyLoginAnswered(ProxyLoginEvents::ProxyLoginAnswer::LoginGiven);
        return;
    }
    *authenticator = QAuthenticator();
    m_events.onProxyLoginAnswered(ProxyLoginEvents::ProxyLoginAnswer::Cancelled);
}
