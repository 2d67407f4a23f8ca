/*
 * Keeps proxy logins in a mutex-guarded table keyed by lower-cased proxy host, and hands them to
 * child processes through an environment variable. addTo() writes the entries for a child;
 * takeFromEnvironment() parses them there and feeds them to remember(). Both must agree on the
 * entry format.
 */
#include "net/ProxyCredentialStore.h"

#include <QStringList>
#include <QUrl>

ProxyCredentialStore &ProxyCredentialStore::instance()
{
    static ProxyCredentialStore store;
    return store;
}

void ProxyCredentialStore::remember(const QString &proxyHost, const ProxyLogin &login)
{
    QMutexLocker lock(&m_mutex);
    m_logins.insert(proxyHost.toLower(), login);
}

std::optional<ProxyLogin> ProxyCredentialStore::login(const QString &proxyHost) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_logins.constFind(proxyHost.toLower());
    if (found == m_logins.constEnd())
        return std::nullopt;
    return *found;
}

void ProxyCredentialStore::addTo(QProcessEnvironment &environment) const
{
    QMutexLocker lock(&m_mutex);
    QStringList handed;
    for (auto it = m_logins.constBegin(); it != m_logins.constEnd(); ++it) {
        ProxyVariables::addLogin(environment, it.key(), it.value());
        // "host user:password", each part percent-encoded, entries separated by commas.
        handed << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + ' ' + QUrl::toPercentEncoding(it->user) +
                                      ':' + QUrl::toPercentEncoding(it->password));
    }
    if (!handed.isEmpty())
        environment.insert(QString::fromLatin1(handOffVariable), handed.join(QLatin1Char(',')));
}

void ProxyCredentialStore::takeFromEnvironment()
{
    const QByteArray value = qgetenv(handOffVariable);
    // The value is already copied, so the variable goes away even when no entry turns out usable.
    qunsetenv(handOffVariable);
    for (const QByteArray &entry : value.split(',')) {
        const int space = entry.indexOf(' ');
        const int colon = entry.indexOf(':', space + 1);
        // For "proxy.lan ann:p%3Aq" space is 9 and colon 13, giving user "ann" and password "p:q".
        // An unset variable yields one empty entry, which is skipped here.
        if (space <= 0 || colon < 0)
            continue;
        ProxyLogin login;
        login.user = QUrl::fromPercentEncoding(entry.mid(space + 1, colon - space - 1));
        login.password = QUrl::fromPercentEncoding(entry.mid(colon + 1));
        // remember() locks m_mutex, which is not recursive, so this loop must not hold it.
        if (!login.isEmpty())
            remember(QUrl::fromPercentEncoding(entry.left(space)), login);
    }
}
