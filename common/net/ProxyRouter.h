#pragma once

#include "net/ProxyRoute.h"
#include "net/ProxySetup.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <atomic>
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
        bool cancelled = false; // the request was cancelled while it waited for the PAC file
    };

    // The PAC file's text, or nothing and why. cancelled (may be null) stops the fetch.
    using CancelFlag = std::atomic<bool>;
    using PacFetch = std::function<std::optional<QByteArray>(const QString &url, const CancelFlag *cancelled, QString *error)>;

    // fetch: how the PAC file is read; the default fetches http and https addresses with this
    // program's HTTP client (its TLS rules, no proxy) and reads file addresses.
    explicit ProxyRouter(ProxySetup setup = ProxySetup(), PacFetch fetch = {});

    // The process's router, used by every HttpClient; set up at start.
    static ProxyRouter &instance();
    void configure(ProxySetup setup);
    ProxySetup setup() const;

    // cancelled: the request's own flag; a request cancelled while the PAC file is fetched ends
    // without a decision, and a fetch it cancelled is tried again by the next request.
    Decision decide(const QByteArray &url, const CancelFlag *cancelled = nullptr);

    // Logs which way requests to a host went, once per host and way.
    void noteUsed(const QByteArray &url, const Decision &decision, const ProxyRoute &used);

    static std::optional<QByteArray> fetchPac(const QString &url, const CancelFlag *cancelled, QString *error);

private:
    // Empty when there is none to run; nothing when the request was cancelled first.
    std::optional<QByteArray> pacScript(const CancelFlag *cancelled);

    mutable QMutex m_mutex;
    ProxySetup m_setup;
    PacFetch m_fetch;
    QMutex m_pacMutex; // held while the PAC file is fetched: the other requests wait for it
    bool m_pacTried = false;
    QByteArray m_pac;
    QSet<QString> m_logged;
};
