#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One way a request may go: straight to its server, or through one HTTP proxy.
struct ProxyRoute
{
    enum class Kind { Direct, Proxy };

    Kind kind = Kind::Direct;
    QString scheme = QStringLiteral("http"); // how the proxy itself is spoken to: http or https
    QString host;                            // lower case; empty for Direct
    int port = -1;                           // -1: the scheme's own port

    static ProxyRoute direct() { return {}; }
    static ProxyRoute proxy(const QString &host, int port, const QString &scheme = QStringLiteral("http"));

    bool isDirect() const { return kind == Kind::Direct; }
    // "DIRECT" or "host:port": for the log, never a login.
    QString shown() const;
    // The value libcurl's proxy option takes: "http://host:port".
    QByteArray curlValue() const;
    bool operator==(const ProxyRoute &other) const
    {
        return kind == other.kind && scheme == other.scheme && host == other.host && port == other.port;
    }

    // What a PAC script's FindProxyForURL answers ("PROXY a:3128; HTTPS b:443; DIRECT"), in its order.
    // Entries this program cannot use (SOCKS, malformed ones) are left out; an answer that leaves
    // nothing usable is the empty list, which callers read as DIRECT.
    static QList<ProxyRoute> parsePacAnswer(const QByteArray &answer);
    // The whole list for the log: "proxy.lan:3128, then DIRECT".
    static QString shown(const QList<ProxyRoute> &routes);
};
