#pragma once

#include "window/ProxyLoginRule.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAuthenticator;

// Answers the browser's proxy login requests by the rule: from the proxy variables, or from the user
// through the login dialog. A login the user gives is kept for the run in the process's credential
// store, so the launcher's own requests (probes, documents) and the updater it starts send it too.
class EngineProxyLogin
{
public:
    EngineProxyLogin(QWidget *dialogParent, ProxyVariables variables = ProxyVariables());

    // What the user was asked, if anything.
    enum class Outcome { NotAsked, LoginGiven, Cancelled };
    // Fills the authenticator, or makes it null: the browser's refusal. Inside the browser's signal;
    // the dialog, where the user is asked, runs a loop of its own.
    Outcome answer(const QString &proxyHost, const QString &requestUrl, QAuthenticator *authenticator);
    // The dialog is open.
    bool isAsking() const { return m_asking; }

private:
    QPointer<QWidget> m_dialogParent;
    ProxyVariables m_variables;
    ProxyLoginRule m_rule;
    bool m_asking = false;
};
