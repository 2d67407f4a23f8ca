#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

// A private session bus (dbus-daemon) of the test's own with notification_service.py standing in for
// the desktop's notification service on it. Both stop when this is destroyed.
class NotificationBus
{
public:
    NotificationBus();
    ~NotificationBus();

    NotificationBus(const NotificationBus &) = delete;
    NotificationBus &operator=(const NotificationBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    // For DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }
    // One object per Notify call received: {"id", "app", "summary", "body", "actions"}.
    QList<QJsonObject> notifications() const;
    // What the desktop does when its user clicks the notification (action "default") or one of its
    // buttons; true once the service has sent the signal.
    bool invokeAction(uint id, const QString &action) const;

private:
    QString m_dir;
    QString m_address;
    QProcess m_daemon;
    QProcess m_service;
};
