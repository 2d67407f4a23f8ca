#pragma once

#include "browser/PageFeature.h"
#include "permission/PermissionRule.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class QUrl;
class QWidget;

// Answers each page's permission requests by the rule: granted or refused at once, or after the
// user's answer in a dialog that does not hold up the window's loop (requests for the same host and
// thing made meanwhile wait for that one answer). Where the engine knows no clipboard permission
// (Qt before 6.8), the page-wide clipboard switches follow the host of the page shown.
class PermissionFeature : public QObject, public PageFeature
{
public:
    explicit PermissionFeature(PermissionRule::TrustCheck trusts);

    void attach(QWebEnginePage &page, QWebEngineView &view) override;

private:
    using Reply = std::function<void(bool granted)>;
    void request(const QUrl &origin, PermissionRule::Access access, QWidget *view, const Reply &reply);
    void ask(const QString &host, PermissionRule::Access access, QWidget *view);

    PermissionRule m_rule;
    QHash<QString, QList<Reply>> m_waiting; // the replies waiting for an open question, by host and thing
};
