#pragma once

#include "browser/PageFeature.h"
#include "certificate/ClientCertificateRule.h"

#include <QObject>

class QWebEngineClientCertificateSelection;
class QWidget;

// Answers a server's request for a client certificate on each page: the one certificate on the hosts
// the policy lists, otherwise the user's pick in a dialog that does not hold up the window's loop.
// A dialog closed without a choice sends none, and the page goes on without one.
class ClientCertificateFeature : public QObject, public PageFeature
{
public:
    explicit ClientCertificateFeature(const ClientCertificateRule &rule);

    void attach(QWebEnginePage &page, QWebEngineView &view) override;

private:
    void answer(QWebEngineClientCertificateSelection selection, QWidget *view);

    ClientCertificateRule m_rule;
};
