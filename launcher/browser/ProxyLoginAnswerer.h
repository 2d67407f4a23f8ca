#pragma once

#include <QString>

class QAuthenticator;

// Answers a proxy's login request inside the engine's signal: fills the authenticator, or makes it
// null to refuse. Without one every such request is refused.
class ProxyLoginAnswerer
{
public:
    virtual ~ProxyLoginAnswerer() = default;
    virtual void answerProxyLogin(const QString &proxyHost, const QString &requestUrl, QAuthenticator *authenticator) = 0;
};
