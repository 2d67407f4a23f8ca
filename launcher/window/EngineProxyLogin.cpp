/*
 * Each request goes to the rule first, and the dialog opens only when the rule says to ask. The
 * dialog's result goes back to the rule before the authenticator is filled or cleared.
 */
#include "window/EngineProxyLogin.h"

#include "net/ProxyCredentialStore.h"
#include "window/ProxyLoginDialog.h"

#include <QAuthenticator>

// The rule's lookup captures this object, so a copy's rule would still read the original's
// variables.
EngineProxyLogin::EngineProxyLogin(QWidget *dialogParent, ProxyVariables variables)
    : m_dialogParent(dialogParent),
      m_variables(std::move(variables)),
      m_rule([this](const QString &host) { return m_variables.loginForHost(host); })
{
}

EngineProxyLogin::Outcome EngineProxyLogin::answer(const QString &proxyHost, const QString &requestUrl, QAuthenticator *authenticator)
{
    const ProxyLoginRule::Decision decision = m_rule.onRequest(proxyHost, requestUrl);
    switch (decision.action) {
    case ProxyLoginRule::Action::Answer:
        authenticator->setUser(decision.login.user);
        authenticator->setPassword(decision.login.password);
        return Outcome::NotAsked;
    case ProxyLoginRule::Action::Refuse:
        *authenticator = QAuthenticator();
        return Outcome::NotAsked;
    case ProxyLoginRule::Action::Ask:
        break;
    }
    // Set only while the dialog's own loop runs, so code called from that loop can see it through
    // isAsking().
    m_asking = true;
    const std::optional<ProxyLogin> login = ProxyLoginDialog::ask(proxyHost, m_dialogParent.data());
    m_asking = false;
    // A cancelled dialog is reported too, as a default-constructed login.
    m_rule.promptEnded(proxyHost, requestUrl, login.value_or(ProxyLogin()));
    if (login) {
        ProxyCredentialStore::instance().remember(proxyHost, *login);
        authenticator->setUser(login->user);
        authenticator->setPassword(login->password);
        return Outcome::LoginGiven;
    }
    *authenticator = QAuthenticator();
    return Outcome::Cancelled;
}
