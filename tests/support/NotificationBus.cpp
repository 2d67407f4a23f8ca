/*
 * Starts a private dbus-daemon, reads the address it prints and runs a Python notification service
 * on that bus. The constructor sets m_address as its last step, once the service's ready file
 * exists, so an empty address means that some step before it failed. The service reports through a
 * log file, which notifications() parses anew at each call, while invokeAction() reaches it over
 * the bus.
 */
#include "NotificationBus.h"
#include "TestFiles.h"
#include "Waiting.h"

#include <QFile>
#include <QProcess>
#include <QJsonDocument>

NotificationBus::NotificationBus() : m_dir(freshWorkFolder(QStringLiteral("notification-bus")))
{
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!m_daemon.waitForStarted(10000))
        return;
    QString address;
    // The address may arrive in pieces and is complete only at its newline, so the chunks are
    // gathered until one shows up.
    waitUntil(10000, [&] {
        m_daemon.waitForReadyRead(100);
        address += QString::fromUtf8(m_daemon.readAllStandardOutput());
        return address.contains(QLatin1Char('\n'));
    });
    address = address.trimmed();
    if (address.isEmpty())
        return;
    // Debian's own Python, where python3-dbus and python3-gi are installed.
    m_service.setProcessChannelMode(QProcess::ForwardedChannels);
    m_service.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(ZAV_TEST_SUPPORT_DIR "/notification_service.py"), "--address", address, "--log",
                     m_dir + "/notifications.log", "--ready", m_dir + "/ready"});
    if (!m_service.waitForStarted(10000))
        return;
    // The folder is new for each object, so a ready file in it cannot stem from an earlier
    // service.
    if (waitUntil(15000, [&] { return QFile::exists(m_dir + "/ready"); }))
        m_address = address;
}

NotificationBus::~NotificationBus()
{
    for (QProcess *process : {&m_service, &m_daemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QList<QJsonObject> NotificationBus::notifications() const
{
    QList<QJsonObject> result;
    for (const QByteArray &line : readFile(m_dir + "/notifications.log").split('\n')) {
        if (!line.trimmed().isEmpty())
            result << QJsonDocument::fromJson(line).object();
    }
    return result;
}

bool NotificationBus::invokeAction(uint id, const QString &action) const
{
    // With --print-reply dbus-send waits for the answer, so an error from the service shows in the
    // exit code.
    return QProcess::execute(QStringLiteral("dbus-send"),
                             {"--bus=" + m_address, "--print-reply", "--dest=org.freedesktop.Notifications",
                              "/org/freedesktop/Notifications", "org.freedesktop.Notifications.InvokeAction",
                              "uint32:" + QString::number(id), "string:" + action}) == 0;
}
