#include "net/ProxyVariables.h"

#include <QUrl>

const char *const ProxyVariables::httpsNames[4] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
const char *const ProxyVariables::httpNames[3] = {"http_proxy", "all_proxy", "ALL_PROXY"};

namespace {
const char *const allNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"};
} // namespace

ProxyVariables::ProxyVariables(Lookup lookup) : m_lookup(std::move(lookup))
{
    if (!m_lookup)
        m_lookup = [](const char *name) { return qgetenv(name); };
}

std::optional<ProxyAddress> ProxyVariables::parse(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Without a scheme the value is host[:port], which QUrl would read as a scheme and a path.
    const bool hasScheme = trimmed.contains("://");
    const QUrl url(QString::fromUtf8(hasScheme ? trimmed : "http://" + trimmed), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    ProxyAddress address;
    address.scheme = url.scheme().toLower();
    // "//host" and the like name no scheme either; curl takes them as http, and so must a login put in.
    if (address.scheme.isEmpty())
        address.scheme = QStringLiteral("http");
    address.host = url.host().toLower();
    address.port = url.port();
    address.login.user = url.userName(QUrl::FullyDecoded);
    address.login.password = url.password(QUrl::FullyDecoded);
    address.rest = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    return address;
}

QByteArray ProxyVariables::withLogin(const ProxyAddress &address, const ProxyLogin &login)
{
    QByteArray value = address.scheme.toUtf8() + "://" + QUrl::toPercentEncoding(login.user) + ':' +
                       QUrl::toPercentEncoding(login.password) + '@';
    value += address.host.contains(QLatin1Char(':')) ? '[' + address.host.toUtf8() + ']' : address.host.toUtf8();
    if (address.port >= 0)
        value += ':' + QByteArray::number(address.port);
    return value + address.rest.toUtf8();
}

std::optional<ProxyAddress> ProxyVariables::first(const char *const *names, int count) const
{
    for (int i = 0; i < count; ++i) {
        const QByteArray value = m_lookup(names[i]);
        if (!value.trimmed().isEmpty())
            return parse(value);
    }
    return std::nullopt;
}

std::optional<ProxyAddress> ProxyVariables::proxyForUrl(const QByteArray &url) const
{
    const QByteArray scheme = url.left(url.indexOf("://")).toLower();
    if (scheme == "https")
        return first(httpsNames, 4);
    if (scheme == "http")
        return first(httpNames, 3);
    return std::nullopt;
}

QString ProxyVariables::summary() const
{
    const auto shown = [](const std::optional<ProxyAddress> &address) {
        if (!address)
            return QStringLiteral("directly");
        const QString host = address->host.contains(QLatin1Char(':')) ? '[' + address->host + ']' : address->host;
        return QStringLiteral("through %1").arg(address->port >= 0 ? host + ':' + QString::number(address->port) : host);
    };
    QString text = QStringLiteral("https %1, http %2").arg(shown(first(httpsNames, 4)), shown(first(httpNames, 3)));
    QByteArray exempt = m_lookup("no_proxy");
    if (exempt.trimmed().isEmpty())
        exempt = m_lookup("NO_PROXY");
    if (!exempt.trimmed().isEmpty())
        text += QStringLiteral(", not for %1").arg(QString::fromUtf8(exempt.trimmed()));
    return text;
}

ProxyLogin ProxyVariables::loginForHost(const QString &host) const
{
    const QString wanted = host.toLower();
    for (const char *name : allNames) {
        const std::optional<ProxyAddress> address = parse(m_lookup(name));
        if (address && address->host == wanted && !address->login.isEmpty())
            return address->login;
    }
    return {};
}

void ProxyVariables::addLogin(QProcessEnvironment &environment, const QString &host, const ProxyLogin &login)
{
    if (login.isEmpty())
        return;
    const QString wanted = host.toLower();
    for (const char *name : allNames) {
        const QString key = QString::fromLatin1(name);
        if (!environment.contains(key))
            continue;
        const std::optional<ProxyAddress> address = parse(environment.value(key).toUtf8());
        if (address && address->host == wanted && address->login.isEmpty())
            environment.insert(key, QString::fromUtf8(withLogin(*address, login)));
    }
}
