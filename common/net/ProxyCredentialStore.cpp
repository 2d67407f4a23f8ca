#include "net/ProxyCredentialStore.h"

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
    for (auto it = m_logins.constBegin(); it != m_logins.constEnd(); ++it)
        ProxyVariables::addLogin(environment, it.key(), it.value());
}
