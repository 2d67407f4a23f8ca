#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

// A user name and password for a proxy. Never written to disk or to a log.
struct ProxyLogin
{
    QString user;
    QString password;

    bool isEmpty() const { return user.isEmpty(); }
    bool operator==(const ProxyLogin &other) const { return user == other.user && password == other.password; }
};

// One proxy as a proxy variable names it: "http://user:password@host:port", the scheme and the login
// optional, the login percent-decoded.
struct ProxyAddress
{
    QString scheme; // "http" when the value names none
    QString host;   // lower case
    int port = -1;  // -1: the value names none
    ProxyLogin login;
    QString rest; // what follows the host and port in the value, kept when the value is rewritten
};

// The proxy variables that libcurl and the browser engine read from the environment: https_proxy
// (or HTTPS_PROXY) for https, http_proxy for http (never HTTP_PROXY, which a web server's CGI
// environment can set), all_proxy (or ALL_PROXY) for both.
class ProxyVariables
{
public:
    using Lookup = std::function<QByteArray(const char *name)>;

    // From the process environment when no lookup is given.
    explicit ProxyVariables(Lookup lookup = {});

    // The pieces of one variable's value; empty when it names no host.
    static std::optional<ProxyAddress> parse(const QByteArray &value);
    // The value with login put in, the rest as it was.
    static QByteArray withLogin(const ProxyAddress &address, const ProxyLogin &login);

    // The proxy that a request for url goes through when no_proxy does not exempt its host.
    std::optional<ProxyAddress> proxyForUrl(const QByteArray &url) const;
    // For the log: which proxy each scheme goes through and what no_proxy exempts, hosts and ports
    // only, never a login.
    QString summary() const;
    // The login the variables give for the proxy on host; empty when none does.
    ProxyLogin loginForHost(const QString &host) const;

    // Puts login into each proxy variable of environment that names host and carries no login.
    static void addLogin(QProcessEnvironment &environment, const QString &host, const ProxyLogin &login);

    // The variables in the order they are consulted for each scheme.
    static const char *const httpsNames[4];
    static const char *const httpNames[3];

private:
    std::optional<ProxyAddress> first(const char *const *names, int count) const;

    Lookup m_lookup;
};
