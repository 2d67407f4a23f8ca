/*
 * Turns a request's URL into the routes to try, from the current setup and, for a PAC setup, from
 * a script fetched on first need and then kept. decide() works on a copy of the setup, asks
 * pacScript() for the text, runs it and parses the answer; noteUsed() later logs the route taken.
 * m_mutex guards the setup and the logged lines for short moments, while m_pacMutex guards the PAC
 * state and is held through a whole fetch. Where both are needed, m_pacMutex is taken first.
 */
#include "net/ProxyRouter.h"

#include "log/LogCategories.h"
#include "net/HttpClient.h"
#include "net/PacScript.h"
#include "net/ProxyVariables.h"

#include <QFile>
#include <QUrl>

#include <mutex>

namespace {
constexpr qint64 maxPacBytes = 1024 * 1024;

QString hostOf(const QByteArray &url)
{
    return QUrl(QString::fromUtf8(url)).host().toLower();
}

// The engine never sends this machine's own addresses through a proxy, whatever a PAC file or a
// fixed proxy says; neither do our requests, so both go the same way.
bool isLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
           host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1") || host == QLatin1String("[::1]");
}
} // namespace

// An empty fetch falls back to fetchPac(). m_fetch is not changed after this, so pacScript() calls
// it without holding m_mutex.
ProxyRouter::ProxyRouter(ProxySetup setup, PacFetch fetch)
    : m_setup(std::move(setup)), m_fetch(fetch ? std::move(fetch) : PacFetch(&ProxyRouter::fetchPac))
{
}

ProxyRouter &ProxyRouter::instance()
{
    // Until the start sets it up: the proxy variables, which is what libcurl reads by itself.
    static ProxyRouter router([] {
        ProxySetup setup;
        setup.kind = ProxySetup::Kind::Variables;
        setup.source = ProxySetup::Source::Variables;
        setup.sourceName = QStringLiteral("the proxy variables");
        return setup;
    }());
    return router;
}

// Waits for a PAC fetch under way to end, then forgets its text, so the next PAC request fetches
// from the new address. The lines already logged are kept.
void ProxyRouter::configure(ProxySetup setup)
{
    // In the order pacScript() takes them.
    QMutexLocker pacLock(&m_pacMutex);
    QMutexLocker lock(&m_mutex);
    m_setup = std::move(setup);
    m_pacTried = false;
    m_pac.clear();
}

ProxySetup ProxyRouter::setup() const
{
    QMutexLocker lock(&m_mutex);
    return m_setup;
}

// On failure the reason is written through error without a check, so error must not be null.
std::optional<QByteArray> ProxyRouter::fetchPac(const QString &address, const CancelFlag *cancelled, QString *error)
{
    const QUrl url(address);
    if (url.scheme().toLower() == QLatin1String("file")) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return std::nullopt;
        }
        // Checked before reading, so an oversized file is not loaded; exactly 1048576 bytes still
        // passes. The HTTP branch sets the same limit through maxBodyBytes.
        if (file.size() > maxPacBytes) {
            *error = QStringLiteral("larger than %1 bytes").arg(maxPacBytes);
            return std::nullopt;
        }
        return file.readAll();
    }
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Follow;
    options.statusCheck = HttpClientOptions::StatusCheck::Require2xx;
    options.connectTimeoutMs = 15000;
    options.idleTimeoutMs = 15000;
    options.maxBodyBytes = maxPacBytes;
    // The PAC file itself comes straight from its server, as the engine fetches it.
    options.proxyUse = HttpClientOptions::ProxyUse::Direct;
    HttpClient client(options);
    const HttpResponse response = client.get(address.toUtf8(), cancelled);
    if (!response.ok) {
        *error = response.error;
        return std::nullopt;
    }
    return response.body;
}

// The result has three states: nothing when the request was cancelled, an empty array when there
// is no usable script, otherwise the script.
std::optional<QByteArray> ProxyRouter::pacScript(const CancelFlag *cancelled)
{
    // Waits for a fetch under way, but not past the request's own cancel.
    while (!m_pacMutex.tryLock(100)) {
        if (cancelled && cancelled->load())
            return std::nullopt;
    }
    // tryLock() already holds the mutex, so the guard only adopts it and releases it on each
    // return below.
    std::unique_lock<QMutex> lock(m_pacMutex, std::adopt_lock);
    // A failed read counts as tried too: m_pac is then empty, and later requests get that at once
    // instead of fetching again until configure() resets it.
    if (m_pacTried)
        return m_pac;
    if (cancelled && cancelled->load())
        return std::nullopt;
    // setup() takes m_mutex while m_pacMutex is held. configure() needs m_pacMutex as well, so the
    // setup cannot change during the fetch.
    const ProxySetup current = setup();
    const QString shown = QUrl(current.pacUrl).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    QString error;
    const std::optional<QByteArray> text = m_fetch(current.pacUrl, cancelled, &error);
    // Must come before m_pacTried is set, or one cancelled request would leave all later ones
    // without a script. Even a text that did arrive is dropped here.
    if (cancelled && cancelled->load())
        return std::nullopt; // not tried for the others: the next request fetches it
    m_pacTried = true;
    if (!text || text->trimmed().isEmpty()) {
        qCWarning(logProxy).noquote() << "the PAC file" << shown << "cannot be read"
                                      << (text ? QStringLiteral("(it is empty)") : '(' + error + ')')
                                      << "- every request goes DIRECT";
        return QByteArray();
    }
    qCInfo(logProxy).noquote() << "the PAC file" << shown << "is read," << text->size() << "bytes";
    m_pac = *text;
    return m_pac;
}

ProxyRouter::Decision ProxyRouter::decide(const QByteArray &url, const CancelFlag *cancelled)
{
    // One copy serves the whole decision, so a configure() in between cannot mix old and new
    // fields.
    const ProxySetup current = setup();
    Decision decision;
    decision.source = current.sourceName;
    switch (current.kind) {
    case ProxySetup::Kind::Direct:
        decision.routes = {ProxyRoute::direct()};
        break;
    case ProxySetup::Kind::Variables: {
        // routes is filled here only as a forecast of libcurl's choice: one proxy, or empty when
        // the host is exempt or no variable names a proxy. fromVariables tells the caller which
        // case this is.
        decision.fromVariables = true;
        // What libcurl will do, for the login it needs and for the log.
        QByteArray exempt = qgetenv("no_proxy");
        // The lower-case name wins; NO_PROXY counts only when no_proxy is unset or blank.
        if (exempt.trimmed().isEmpty())
            exempt = qgetenv("NO_PROXY");
        if (ProxyBypass::parse(QString::fromUtf8(exempt)).matches(hostOf(url)))
            break;
        if (const std::optional<ProxyAddress> proxy = ProxyVariables().proxyForUrl(url))
            decision.routes = {ProxyRoute::proxy(proxy->host, proxy->port, proxy->scheme)};
        break;
    }
    case ProxySetup::Kind::Fixed: {
        if (isLoopback(hostOf(url))) {
            decision.routes = {ProxyRoute::direct()};
            break;
        }
        const bool https = url.toLower().startsWith("https:");
        const std::optional<ProxyRoute> proxy = https ? current.httpsProxy : current.httpProxy;
        // Direct both when the URL's scheme has no proxy and when its host is on the bypass list.
        // Any URL that does not begin with "https:" uses httpProxy.
        decision.routes = {proxy && !current.bypass.matches(hostOf(url)) ? *proxy : ProxyRoute::direct()};
        break;
    }
    case ProxySetup::Kind::Pac: {
        // Set first, so each early exit below leaves DIRECT as the route.
        decision.routes = {ProxyRoute::direct()};
        if (isLoopback(hostOf(url)))
            break;
        const std::optional<QByteArray> fetched = pacScript(cancelled);
        if (!fetched) {
            // routes still says DIRECT at this point, so a caller has to look at cancelled before
            // using it.
            decision.cancelled = true;
            break;
        }
        const QByteArray &script = *fetched;
        if (script.isEmpty()) {
            decision.source += QStringLiteral(" (the PAC file is unreadable)");
            break;
        }
        QString error;
        const std::optional<QByteArray> answer = PacScript::findProxy(script, url, hostOf(url).toUtf8(), &error);
        if (!answer) {
            decision.source += QStringLiteral(" (FindProxyForURL failed)");
            qCWarning(logProxy).noquote() << "the PAC file gives no answer for" << hostOf(url) << '(' + error + ')'
                                          << "- the request goes DIRECT";
            break;
        }
        const QList<ProxyRoute> routes = ProxyRoute::parsePacAnswer(*answer);
        // An answer such as "SOCKS p:1080" parses to an empty list, and the DIRECT set above
        // stays.
        if (!routes.isEmpty())
            decision.routes = routes;
        break;
    }
    }
    return decision;
}

void ProxyRouter::noteUsed(const QByteArray &url, const Decision &decision, const ProxyRoute &used)
{
    const QString host = hostOf(url);
    // With two routes the line reads "example.com goes through proxy.lan:3128 (GNOME's proxy
    // settings: proxy.lan:3128, then DIRECT)"; with one, the part after the source name is left
    // out.
    const QString line = QStringLiteral("%1 goes %2 (%3%4)")
                             .arg(host, used.isDirect() ? QStringLiteral("DIRECT") : QStringLiteral("through ") + used.shown(),
                                  decision.source,
                                  decision.routes.size() > 1 ? QStringLiteral(": ") + ProxyRoute::shown(decision.routes)
                                                             : QString());
    {
        QMutexLocker lock(&m_mutex);
        // The whole line is the key, so a host is logged again when its route, source or route
        // list changes. The logging itself happens after the lock is released.
        if (m_logged.contains(line))
            return;
        m_logged.insert(line);
    }
    qCInfo(logProxy).noquote() << line;
}
