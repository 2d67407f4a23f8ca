/*
 * Hands each web notification to the desktop by an asynchronous D-Bus call and keeps it for the
 * events that follow. presentFor() subscribes to the two bus signals and makes show() the
 * profile's presenter. The reply to show()'s call brings the desktop's id, under which the
 * notification is stored in m_shown. onClosed() and onActionInvoked() find it by that id and pass
 * the event on to the page; an id not held here is ignored.
 */
#include "permission/DesktopNotifications.h"

#include "Rendezvous.h"
#include "log/LogCategories.h"
#include "permission/NotificationText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <QWebEngineNotification>
#include <QWebEngineProfile>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// What the desktop keeps of ours at most; a service that never reports closing them would otherwise
// have us hold every notification of the run.
constexpr std::size_t shownLimit = 32;
// The action a desktop invokes when the notification itself is clicked; its label is rarely shown.
const QString defaultAction = QStringLiteral("default");
} // namespace

DesktopNotifications::DesktopNotifications() = default;

DesktopNotifications::~DesktopNotifications()
{
    // The profile may outlive us: what it would present later goes nowhere.
    if (m_profile)
        m_profile->setNotificationPresenter({});
}

void DesktopNotifications::presentFor(QWebEngineProfile &profile)
{
    m_profile = &profile;
    QDBusConnection::sessionBus().connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                                          SLOT(onClosed(uint, uint)));
    QDBusConnection::sessionBus().connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                          SLOT(onActionInvoked(uint, QString)));
    profile.setNotificationPresenter(
        [this](std::unique_ptr<QWebEngineNotification> notification) { show(std::move(notification)); });
}

void DesktopNotifications::show(std::unique_ptr<QWebEngineNotification> notification)
{
    const QString host = notification->origin().host();
    const NotificationText text = NotificationText::fromPage(notification->title(), notification->message(), host);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // 0 replaces no earlier notification, the empty string names no icon, and -1 leaves the
    // display time to the desktop. Actions go in pairs of key and label.
    call << Rendezvous::launcherApplicationName << uint(0) << QString() << text.summary
         << text.body << QStringList{defaultAction, QStringLiteral("Открыть")} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    QWebEngineNotification *shown = notification.release();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, shown, host](QDBusPendingCallWatcher *done) {
        // Takes back the ownership released above, so the early return on an error frees the
        // notification too.
        std::unique_ptr<QWebEngineNotification> owned(shown);
        const QDBusPendingReply<uint> reply = *done;
        done->deleteLater();
        if (reply.isError()) {
            qCWarning(logPermission).noquote() << "the desktop did not show a notification of" << host << ":"
                                               << reply.error().message();
            return;
        }
        qCInfo(logPermission).noquote() << "showed a notification of" << host;
        owned->show();
        // With 32 held, the entry with the smallest id makes room, as the map is sorted by id. Its
        // page is not told, and later signals for that id find nothing here.
        if (m_shown.size() >= shownLimit)
            m_shown.erase(m_shown.begin());
        m_shown[reply.value()] = std::move(owned);
    });
}

void DesktopNotifications::onClosed(uint id, uint)
{
    const auto it = m_shown.find(id);
    if (it == m_shown.end())
        return;
    // Told before the erase, which destroys the notification.
    it->second->close();
    m_shown.erase(it);
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    // A click leaves the entry in m_shown; it goes through onClosed() or the limit in show().
    const auto it = m_shown.find(id);
    if (it == m_shown.end() || action != defaultAction)
        return;
    qCInfo(logPermission).noquote() << "a notification of" << it->second->origin().host() << "was clicked";
    it->second->click();
    emit clicked();
}
