// What outside hands the proxy decision: a PAC file's answer, a bypass list (no_proxy, the desktop's
// ignore list) and KDE's kioslaverc. Input: the same bytes to each reader. Every proxy read has a
// host and a real port, and reads back as itself; a list of hosts matches its own entries.
#include "FuzzCheck.h"
#include "net/DesktopProxySettings.h"
#include "net/ProxyBypass.h"
#include "net/ProxyRoute.h"

namespace {
void checkRoute(const ProxyRoute &route)
{
    if (route.isDirect())
        return;
    FUZZ_CHECK(!route.host.isEmpty());
    FUZZ_CHECK(route.port > 0 && route.port <= 65535);
    FUZZ_CHECK(route.scheme == QLatin1String("http") || route.scheme == QLatin1String("https"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);

    for (const ProxyRoute &route : ProxyRoute::parsePacAnswer(input)) {
        checkRoute(route);
        const QByteArray keyword = route.isDirect() ? "DIRECT" : route.scheme == QLatin1String("https") ? "HTTPS " : "PROXY ";
        const QList<ProxyRoute> again = ProxyRoute::parsePacAnswer(keyword + (route.isDirect() ? QByteArray() : route.shown().toUtf8()));
        FUZZ_CHECK(again.size() == 1 && again.first() == route);
    }

    const ProxyBypass bypass = ProxyBypass::parse(QString::fromUtf8(input));
    for (const QString &entry : bypass.entries()) {
        FUZZ_CHECK(!entry.isEmpty());
        if (!entry.contains(QLatin1Char('/')) && !entry.contains(QLatin1Char(':')))
            FUZZ_CHECK(bypass.matches(entry));
    }
    bypass.engineList();

    const DesktopProxySettings kde = DesktopProxySettings::fromKioslaverc(input);
    if (kde.httpProxy)
        checkRoute(*kde.httpProxy);
    if (kde.httpsProxy)
        checkRoute(*kde.httpsProxy);
    FUZZ_CHECK(kde.mode == DesktopProxySettings::Mode::Auto || kde.pacUrl.isEmpty());
    return 0;
}
