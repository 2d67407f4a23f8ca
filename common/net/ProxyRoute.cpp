/*
 * Builds proxy routes, turns a PAC answer into an ordered list of them, and writes them out for
 * libcurl and the log. Hosts are lower-cased on the way in, so that comparing routes finds
 * duplicates whatever their case.
 */
#include "net/ProxyRoute.h"

#include <QStringList>
#include <QUrl>

namespace {
// "host:port", "[v6]:port" or a bare host, as PAC answers write them.
bool splitHostPort(const QString &text, QString *host, int *port)
{
    // The made-up scheme lets QUrl split the text. Anything beyond host and port is refused, even
    // the slash in "a:3128/". The outputs are written only on success, and port is -1 when none is
    // given.
    const QUrl url(QStringLiteral("http://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty())
        return false;
    *host = url.host(QUrl::FullyEncoded).toLower();
    *port = url.port();
    return true;
}
} // namespace

ProxyRoute ProxyRoute::proxy(const QString &host, int port, const QString &scheme)
{
    ProxyRoute route;
    route.kind = Kind::Proxy;
    route.scheme = scheme;
    route.host = host.toLower();
    route.port = port;
    return route;
}

QString ProxyRoute::shown() const
{
    if (isDirect())
        return QStringLiteral("DIRECT");
    // An IPv6 host is held without brackets; they are added here to keep its colons apart from the
    // port's, as in "[::1]:3128".
    const QString name = host.contains(QLatin1Char(':')) ? '[' + host + ']' : host;
    return port >= 0 ? name + ':' + QString::number(port) : name;
}

QByteArray ProxyRoute::curlValue() const
{
    if (isDirect())
        return {};
    return scheme.toLatin1() + "://" + shown().toUtf8();
}

QList<ProxyRoute> ProxyRoute::parsePacAnswer(const QByteArray &answer)
{
    QList<ProxyRoute> routes;
    for (const QByteArray &rawEntry : answer.split(';')) {
        // Collapsing the whitespace leaves exactly one word for the keyword and one for the
        // address, which the size checks below rely on.
        const QString entry = QString::fromUtf8(rawEntry).simplified();
        if (entry.isEmpty())
            continue;
        const QStringList words = entry.split(QLatin1Char(' '));
        const QString keyword = words.first().toUpper();
        ProxyRoute route;
        if (keyword == QLatin1String("DIRECT") && words.size() == 1) {
            route = direct();
        } else if ((keyword == QLatin1String("PROXY") || keyword == QLatin1String("HTTP") ||
                    keyword == QLatin1String("HTTPS")) &&
                   words.size() == 2) {
            QString host;
            int port = -1;
            if (!splitHostPort(words[1], &host, &port))
                continue;
            const bool tls = keyword == QLatin1String("HTTPS");
            // A proxy without a port listens where browsers look for one: 80, or 443 over TLS.
            route = proxy(host, port >= 0 ? port : (tls ? 443 : 80),
                          tls ? QStringLiteral("https") : QStringLiteral("http"));
        } else {
            continue; // SOCKS and anything else: not a way our clients go
        }
        // A repeated route keeps its first place: "PROXY a:3128; PROXY A:3128; DIRECT" gives two
        // routes.
        if (!routes.contains(route))
            routes << route;
    }
    return routes;
}

QString ProxyRoute::shown(const QList<ProxyRoute> &routes)
{
    if (routes.isEmpty())
        return QStringLiteral("DIRECT");
    QStringList parts;
    for (const ProxyRoute &route : routes)
        parts << route.shown();
    return parts.join(QStringLiteral(", then "));
}
