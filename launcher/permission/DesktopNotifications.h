#pragma once

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class QWebEngineNotification;
class QWebEngineProfile;

// Shows the pages' notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications). The call does not wait for the service: the window's loop goes on.
// A notification the desktop closes is reported closed to its page; one the user clicks is reported
// clicked to its page, and clicked() asks for the window.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    DesktopNotifications();
    ~DesktopNotifications() override;

    void presentFor(QWebEngineProfile &profile);

signals:
    void clicked();

private slots:
    // The service's NotificationClosed signal (a bus signal connects by its slot's signature only).
    void onClosed(uint id, uint reason);
    // The service's ActionInvoked signal: "default" is a click on the notification itself.
    void onActionInvoked(uint id, const QString &action);

private:
    void show(std::unique_ptr<QWebEngineNotification> notification);

    QPointer<QWebEngineProfile> m_profile;
    std::map<uint, std::unique_ptr<QWebEngineNotification>> m_shown;
};
