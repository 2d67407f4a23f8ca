/*
 * Chooses one proxy setup from the policy, the PAC variable, the proxy variables and the desktop,
 * then expresses it as engine switches or as a log line. decide() stops at the first source that
 * says something. A malformed policy or PAC variable ends in a refusal instead of falling through
 * to the next source, while a malformed desktop PAC address means no proxy. The kind that decide()
 * sets tells engineSwitches() and describe() which of the other fields to read.
 */
#include "net/ProxySetup.h"

#include "net/ProxyVariables.h"

#include <QFile>
#include <QUrl>

namespace {
// The same limit as maxPacBytes in ProxyRouter.cpp; keep them equal, or the engine and the
// transfers would disagree about a large file.
constexpr qint64 maxPacFileBytes = 1024 * 1024;

QString nameOf(const QString &key, const QString &policyPath)
{
    return QStringLiteral("%1 in [network] of %2").arg(key, policyPath);
}

// "host:port", "http://host:port" or "https://host:port"; "direct" or "none" for no proxy.
std::optional<ProxyRoute> parseFixed(const QString &value, bool *ok)
{
    *ok = true;
    // No route with ok true means "no proxy" was asked for; no route with ok false means the value
    // is malformed. Callers must check ok first.
    const QString lowered = value.trimmed().toLower();
    if (lowered == QLatin1String("direct") || lowered == QLatin1String("none"))
        return std::nullopt;
    const std::optional<ProxyAddress> address = ProxyVariables::parse(value.toUtf8());
    const bool usableScheme = address && (address->scheme == QLatin1String("http") || address->scheme == QLatin1String("https"));
    // A lone "/" after the address is tolerated, any other remainder is not. A login is refused
    // here, so a setting cannot carry one into the route.
    if (!usableScheme || !address->login.isEmpty() || (!address->rest.isEmpty() && address->rest != QLatin1String("/"))) {
        *ok = false;
        return std::nullopt;
    }
    const int port = address->port >= 0 ? address->port : (address->scheme == QLatin1String("https") ? 443 : 80);
    return ProxyRoute::proxy(address->host, port, address->scheme);
}

// Does not check the address; each caller runs checkPacUrl() first. The trimming matches the one
// done there.
ProxySetup pac(ProxySetup::Source source, const QString &name, const QString &url)
{
    ProxySetup setup;
    setup.source = source;
    setup.sourceName = name;
    setup.kind = ProxySetup::Kind::Pac;
    setup.pacUrl = url.trimmed();
    return setup;
}
} // namespace

// Each returned phrase begins with a verb, because refused() in decide() places it after "it", as
// in "it is not an address".
QString ProxySetup::checkPacUrl(const QString &value)
{
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return QStringLiteral("is not an address");
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty() || !url.userInfo().isEmpty())
            return QStringLiteral("must name a host and no login");
        return {};
    }
    if (scheme == QLatin1String("file")) {
        if (!url.host().isEmpty() || !url.path().startsWith(QLatin1Char('/')) || url.hasQuery())
            return QStringLiteral("must be file:///absolute/path");
        return {};
    }
    return QStringLiteral("must be an http, https or file address");
}

ProxySetup ProxySetup::decide(const Inputs &in)
{
    // Names the setting and its value, as an endpoint's refusal does, a password left out.
    const auto refused = [](Source source, const QString &name, const QString &value, const QString &problem) {
        // kind keeps its default, Direct, so a caller must look at refusal before acting on the
        // setup.
        ProxySetup setup;
        setup.source = source;
        setup.sourceName = name;
        const QUrl url(value.trimmed(), QUrl::TolerantMode);
        // Only a value holding a password is rewritten; any other is shown as it was typed, apart
        // from outer spaces.
        const QString shown = url.password().isEmpty() ? value.trimmed() : url.toString(QUrl::RemovePassword);
        setup.refusal = QStringLiteral("%1 is \"%2\": it %3. Set %1 to a value of that form.").arg(name, shown, problem);
        return setup;
    };

    // The administrator's word first: a PAC address, else a fixed proxy (or "direct").
    if (in.policyPacUrl && !in.policyPacUrl->trimmed().isEmpty()) {
        // The long name goes into a refusal, where the reader needs the key and the file to
        // correct; a usable setting gets the shorter name for the log.
        const QString name = nameOf(QStringLiteral("proxy_pac_url"), in.policyPath);
        if (const QString problem = checkPacUrl(*in.policyPacUrl); !problem.isEmpty())
            return refused(Source::Policy, name, *in.policyPacUrl, problem);
        return pac(Source::Policy, QStringLiteral("the policy's proxy_pac_url"), *in.policyPacUrl);
    }
    // Reached only when the policy's PAC address is unset or blank, so a PAC address wins over a
    // fixed proxy when both are given.
    if (in.policyProxy && !in.policyProxy->trimmed().isEmpty()) {
        const QString name = nameOf(QStringLiteral("proxy"), in.policyPath);
        bool ok = false;
        const std::optional<ProxyRoute> route = parseFixed(*in.policyProxy, &ok);
        if (!ok)
            return refused(Source::Policy, name, *in.policyProxy,
                           QStringLiteral("must be host:port, http://host:port, https://host:port or direct, without a login"));
        ProxySetup setup;
        setup.source = Source::Policy;
        setup.sourceName = QStringLiteral("the policy's proxy");
        // ok is true here, so a missing route means "direct" or "none" was written. That still
        // ends the search and keeps the variables and the desktop from being asked.
        setup.kind = route ? Kind::Fixed : Kind::Direct;
        setup.httpProxy = route;
        setup.httpsProxy = route;
        // policyNoProxy is read only together with policyProxy; alone it decides nothing.
        setup.bypass = ProxyBypass::parse(in.policyNoProxy.value_or(QString()));
        return setup;
    }

    if (!in.pacVariable.trimmed().isEmpty()) {
        if (const QString problem = checkPacUrl(in.pacVariable); !problem.isEmpty())
            return refused(Source::PacVariable, QStringLiteral("ZAV_PROXY_PAC_URL"), in.pacVariable, problem);
        return pac(Source::PacVariable, QStringLiteral("ZAV_PROXY_PAC_URL"), in.pacVariable);
    }

    // The variables are not copied into the setup; ProxyRouter::decide() and describe() look them
    // up when they run.
    if (in.variablesSet) {
        ProxySetup setup;
        setup.source = Source::Variables;
        setup.sourceName = QStringLiteral("the proxy variables");
        setup.kind = Kind::Variables;
        return setup;
    }

    ProxySetup none;
    none.sourceName = QStringLiteral("the default, nothing being set");
    // Calling an empty std::function throws, so an unset desktop counts as no settings.
    const std::optional<DesktopProxySettings> desktop = in.desktop ? in.desktop() : std::nullopt;
    if (!desktop || desktop->mode == DesktopProxySettings::Mode::None)
        return none;
    const QString name = desktop->desktop + QStringLiteral("'s proxy settings");
    if (desktop->mode == DesktopProxySettings::Mode::Auto) {
        // The user's desktop is not ours to refuse a start over: an unusable address means no proxy.
        if (!checkPacUrl(desktop->pacUrl).isEmpty()) {
            // kind stays Direct, but the source is recorded so the log shows that the desktop was
            // asked and why nothing came of it.
            none.source = Source::Desktop;
            none.sourceName = name + QStringLiteral(" (an unusable PAC address, so none)");
            return none;
        }
        return pac(Source::Desktop, name, desktop->pacUrl);
    }
    ProxySetup setup;
    setup.source = Source::Desktop;
    setup.sourceName = name;
    setup.httpProxy = desktop->httpProxy;
    setup.httpsProxy = desktop->httpsProxy;
    // One proxy is enough for Fixed, and the other scheme then goes direct. With neither it must
    // be Direct, because engineSwitches() would otherwise build a "--proxy-server=" with no rule
    // in it.
    setup.kind = setup.httpProxy || setup.httpsProxy ? Kind::Fixed : Kind::Direct;
    setup.bypass = ProxyBypass::fromEntries(desktop->ignoreHosts);
    return setup;
}

QStringList ProxySetup::engineSwitches() const
{
    switch (kind) {
    case Kind::Variables:
        return {};
    case Kind::Direct:
        // Has to be said outright: given no switch, the engine reads the proxy variables itself,
        // as it does for Variables.
        return {QStringLiteral("--no-proxy-server")};
    case Kind::Fixed: {
        QStringList rules;
        if (httpProxy)
            rules << QStringLiteral("http=") + QString::fromUtf8(httpProxy->curlValue());
        if (httpsProxy)
            rules << QStringLiteral("https=") + QString::fromUtf8(httpsProxy->curlValue());
        QStringList switches{QStringLiteral("--proxy-server=") + rules.join(QLatin1Char(';'))};
        if (!bypass.isEmpty())
            switches << QStringLiteral("--proxy-bypass-list=") + bypass.engineList();
        return switches;
    }
    case Kind::Pac: {
        const QUrl url(pacUrl);
        if (url.scheme().toLower() != QLatin1String("file"))
            return {QStringLiteral("--proxy-pac-url=") + pacUrl};
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxPacFileBytes)
            return {QStringLiteral("--no-proxy-server")};
        // The text is read at the time of this call, so later edits to the file do not reach an
        // engine given these switches. Base64 keeps the script's bytes intact inside the address.
        return {QStringLiteral("--proxy-pac-url=data:application/x-ns-proxy-autoconfig;base64,") +
                QString::fromLatin1(file.readAll().toBase64())};
    }
    }
    return {};
}

QString ProxySetup::describe() const
{
    // The text is meant for the log, so the PAC address loses its login as well as its query
    // below, and fixed proxies go through shown(), which has no login to print.
    switch (kind) {
    case Kind::Direct:
        return QStringLiteral("%1: no proxy").arg(sourceName);
    case Kind::Variables:
        return QStringLiteral("%1: %2").arg(sourceName, ProxyVariables().summary());
    case Kind::Fixed: {
        // With only an https proxy this reads "GNOME's proxy settings: https proxy.lan:3128, http
        // DIRECT", followed by the bypassed hosts if there are some.
        QString text = QStringLiteral("%1: https %2, http %3")
                           .arg(sourceName, httpsProxy ? httpsProxy->shown() : QStringLiteral("DIRECT"),
                                httpProxy ? httpProxy->shown() : QStringLiteral("DIRECT"));
        if (!bypass.isEmpty())
            text += QStringLiteral(", not for %1").arg(bypass.entries().join(QStringLiteral(", ")));
        return text;
    }
    case Kind::Pac: {
        // The address without its query, which may carry a token.
        const QUrl url(pacUrl);
        return QStringLiteral("%1: the PAC file %2")
            .arg(sourceName, url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment));
    }
    }
    return {};
}
