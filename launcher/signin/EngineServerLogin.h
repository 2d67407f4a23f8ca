#pragma once

#include "browser/PageFeature.h"
#include "signin/ServerLoginRule.h"

#include <QObject>

class QAuthenticator;
class QUrl;
class QWidget;

// Answers a page's server login requests by the rule, asking the user in the login dialog. Without
// an answer the engine refuses the request silently and the page shows the server's refusal.
class EngineServerLogin : public QObject, public PageFeature
{
public:
    void attach(QWebEnginePage &page, QWebEngineView &view) override;

private:
    // Inside the page's signal: the engine reads the authenticator as soon as it returns; the dialog,
    // where the user is asked, runs a loop of its own.
    void answer(const QUrl &requestUrl, QAuthenticator *authenticator, QWidget *dialogParent);

    ServerLoginRule m_rule;
};
