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
    // none, and all of them into handOffVariable: for a program of ours, whether it reads its proxy
    // from the variables or a PAC file or the desktop chooses it.
    void addTo(QProcessEnvironment &environment) const;
    // Remembers the logins of handOffVariable and takes the variable out of this process's
    // environment, so no program started from here inherits them.
    void takeFromEnvironment();
    static inline const char *handOffVariable = "ZAV_PROXY_LOGINS";

private:
    mutable QMutex m_mutex;
    QHash<QString, ProxyLogin> m_logins;
};
