#pragma once

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class QWebEngineNotification;
class QWebEngineProfile;

// Shows the pages' notifications through the desktop's notification service on the session bus
// (org.freedesktop.Notifications). The call does not wait for the service: the window's loop goes on.
// A notification the desktop closes is reported closed to its page.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    DesktopNotifications();
    ~DesktopNotifications() override;

    void presentFor(QWebEngineProfile &profile);

private slots:
    // The service's NotificationClosed signal (a bus signal connects by its slot's signature only).
    void onClosed(uint id, uint reason);

private:
    void show(std::unique_ptr<QWebEngineNotification> notification);

    QPointer<QWebEngineProfile> m_profile;
    std::map<uint, std::unique_ptr<QWebEngineNotification>> m_shown;
};
