/*
 * Connects a page's authentication signal to the login rule and the dialog. The rule returns the
 * known login, a refusal or Ask; after Ask the dialog's result goes back to the rule and then into
 * the authenticator. The rule's state is shared by the pages attached to this object.
 */
#include "signin/EngineServerLogin.h"

#include "log/LogCategories.h"
#include "signin/ServerLoginDialog.h"

#include <QAuthenticator>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

void EngineServerLogin::attach(QWebEnginePage &page, QWebEngineView &view)
{
    // The lambda can outlive the view; the pointer then reads null and the dialog opens without a
    // parent.
    QPointer<QWebEngineView> parent(&view);
    connect(&page, &QWebEnginePage::authenticationRequired, this,
            [this, parent](const QUrl &requestUrl, QAuthenticator *authenticator) {
                answer(requestUrl, authenticator, parent ? parent->window() : nullptr);
            });
    // A load start lifts the cancels, so the new page may ask again; logins already given stay.
    connect(&page, &QWebEnginePage::loadStarted, this, [this] { m_rule.onPageStarted(); });
}

void EngineServerLogin::answer(const QUrl &requestUrl, QAuthenticator *authenticator, QWidget *dialogParent)
{
    // Neither the login nor the address's query (it may carry a token) goes to the log.
    const QString server = ServerLoginRule::serverName(requestUrl);
    const QString realm = authenticator->realm();
    const ServerLoginRule::Decision decision = m_rule.onRequest(requestUrl, realm);
    switch (decision.action) {
    case ServerLoginRule::Action::Answer:
        authenticator->setUser(decision.login.user);
        authenticator->setPassword(decision.login.password);
        qCInfo(logSignIn) << "server" << server << "asks for a login again: the user's login answers";
        return;
    case ServerLoginRule::Action::Refuse:
        *authenticator = QAuthenticator();
        qCInfo(logSignIn) << "server" << server << "asks for a login: refused, the user cancelled or is being asked";
        return;
    case ServerLoginRule::Action::Ask:
        break;
    }
    qCInfo(logSignIn) << "server" << server << "asks for a login: the user is asked";
    const std::optional<ProxyLogin> login = ServerLoginDialog::ask(server, realm, dialogParent);
    // Takes the same URL and realm as onRequest, since together they select the site's state;
    // other values would leave this site prompting and so refused.
    m_rule.promptEnded(requestUrl, realm, login.value_or(ProxyLogin()));
    if (login) {
        authenticator->setUser(login->user);
        authenticator->setPassword(login->password);
        qCInfo(logSignIn) << "server" << server << ": the user gave a login";
        return;
    }
    *authenticator = QAuthenticator();
    qCInfo(logSignIn) << "server" << server << ": the user cancelled";
}
