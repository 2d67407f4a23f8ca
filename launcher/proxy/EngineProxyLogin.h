#pragma once

#include "browser/ProxyLoginAnswerer.h"
#include "proxy/ProxyLoginRule.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class ProxyLoginEvents;

// Answers the browser's proxy login requests by the rule: from the proxy variables, or from the user
// through the login dialog. A login the user gives is kept for the run in the process's credential
// store, so the launcher's own requests (probes, documents) and the updater it starts send it too.
// The window's rules learn when the user is asked and what they answered.
class EngineProxyLogin : public ProxyLoginAnswerer
{
public:
    EngineProxyLogin(QWidget *dialogParent, ProxyLoginEvents &events, ProxyVariables variables = ProxyVariables());

    // Fills the authenticator, or makes it null: the browser's refusal. Inside the browser's signal;
    // the dialog, where the user is asked, runs a loop of its own.
    void answerProxyLogin(const QString &proxyHost, const QString &requestUrl, QAuthenticator *authenticator) override;

private:
    QPointer<QWidget> m_dialogParent;
    ProxyLoginEvents &m_events;
    ProxyVariables m_variables;
    ProxyLoginRule m_rule;
};
