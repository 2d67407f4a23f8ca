#include "signin/ServerLoginRule.h"

QString ServerLoginRule::serverName(const QUrl &requestUrl)
{
    const QString host = requestUrl.host(QUrl::FullyDecoded);
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return requestUrl.port() < 0 ? shown : shown + QLatin1Char(':') + QString::number(requestUrl.port());
}

QString ServerLoginRule::site(const QUrl &requestUrl, const QString &realm)
{
    // The same server reached by another scheme or port is another place to sign in to, as the
    // browser's own login cache sees it; the realm follows a line break no host name can hold.
    const int port = requestUrl.port(requestUrl.scheme() == QLatin1String("https") ? 443 : 80);
    return requestUrl.scheme() + QStringLiteral("://") + requestUrl.host(QUrl::FullyDecoded) + QLatin1Char(':')
           + QString::number(port) + QLatin1Char('\n') + realm;
}

ServerLoginRule::Decision ServerLoginRule::onRequest(const QUrl &requestUrl, const QString &realm)
{
    return m_rule.onRequest(site(requestUrl, realm), requestUrl.toString());
}

void ServerLoginRule::promptEnded(const QUrl &requestUrl, const QString &realm, const ProxyLogin &answer)
{
    m_rule.promptEnded(site(requestUrl, realm), requestUrl.toString(), answer);
}

void ServerLoginRule::onPageStarted()
{
    m_rule.forgetCancels();
}
