#pragma once

#include "net/ProxyVariables.h"

#include <QHash>
#include <QMutex>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The proxy logins the user gave during this run (the browser's proxy prompt), by proxy host, for
// every HTTP client of the process. Held in memory for the run only: never written, never logged.
// Any thread.
class ProxyCredentialStore
{
public:
    static ProxyCredentialStore &instance();

    void remember(const QString &proxyHost, const ProxyLogin &login);
    std::optional<ProxyLogin> login(const QString &proxyHost) const;
    // Puts each remembered login into the proxy variables of environment that name its host and carry
    // none: for a program of ours that reads its proxy from the variables.
    void addTo(QProcessEnvironment &environment) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, ProxyLogin> m_logins;
};
