#pragma once

#include "net/ProxyRoute.h"
#include "net/ProxySetup.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Which way each request of this process goes, by the run's ProxySetup: the ordered routes to try,
// and the source that chose them. A PAC file is fetched once, by the first request that needs it
// (always on a worker: HTTP clients never run on the window's thread), while the others wait for it.
// A PAC file that cannot be fetched or run sends every request DIRECT, as the engine does with one
// it cannot fetch. Any thread.
class ProxyRouter
{
public:
    struct Decision
    {
        // Tried in order; a proxy that refuses the connection passes the request to the next.
        QList<ProxyRoute> routes;
        // Variables: libcurl reads the proxy variables itself and routes is empty.
        bool fromVariables = false;
        QString source; // for the log
    };

    // The PAC file's text, or nothing and why.
    using PacFetch = std::function<std::optional<QByteArray>(const QString &url, QString *error)>;

    // fetch: how the PAC file is read; the default fetches http and https addresses with this
    // program's HTTP client (its TLS rules, no proxy) and reads file addresses.
    explicit ProxyRouter(ProxySetup setup = ProxySetup(), PacFetch fetch = {});

    // The process's router, used by every HttpClient; set up at start.
    static ProxyRouter &instance();
    void configure(ProxySetup setup);
    ProxySetup setup() const;

    Decision decide(const QByteArray &url);

    // Logs which way requests to a host went, once per host and way.
    void noteUsed(const QByteArray &url, const Decision &decision, const ProxyRoute &used);

    static std::optional<QByteArray> fetchPac(const QString &url, QString *error);

private:
    QByteArray pacScript(); // empty when there is none to run

    mutable QMutex m_mutex;
    ProxySetup m_setup;
    PacFetch m_fetch;
    QMutex m_pacMutex; // held while the PAC file is fetched: the other requests wait for it
    bool m_pacTried = false;
    QByteArray m_pac;
    QSet<QString> m_logged;
};
