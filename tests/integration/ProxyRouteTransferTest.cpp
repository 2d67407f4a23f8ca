// The HTTP client on the ways a PAC file chooses, with a real proxy (tinyproxy): the PAC file is
// fetched over https with the program's own trust, a dead proxy named first passes the request to the
// live one named next, a DIRECT answer goes straight to the server even where the proxy variables name
// a proxy, and a proxy the PAC chose that asks for a login gets the one the user gave for its host.
// The servers go by names that only the proxy resolves (this machine's own addresses never go through
// a proxy), so whatever arrives went through it.
#include "net/HttpClient.h"
#include "net/ProxyCredentialStore.h"
#include "net/ProxyRouter.h"
#include "FreePort.h"
#include "TestProxy.h"
#include "TestServer.h"
#include "TrustedHttpsTest.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QByteArray proxyHosts = "127.0.0.1 docs.zav.test direct.zav.test";

QString at(const TestServer &server, const char *host, const char *path)
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(server.url().startsWith(QLatin1String("https")) ? "https" : "http", host)
        .arg(server.port())
        .arg(path);
}

class ProxyRouteTransferTest : public TrustedHttpsTest
{
protected:
    void TearDown() override
    {
        ProxyRouter::instance().configure(ProxySetup::decide({}));
        qunsetenv("https_proxy");
        qunsetenv("http_proxy");
        TrustedHttpsTest::TearDown();
    }

    // Serves script as the PAC file over https and makes it the process's choice.
    void usePac(const QString &script)
    {
        m_pacServer = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/proxy.pac", QJsonObject{{"body", script}}}}}}, tls());
        ASSERT_TRUE(m_pacServer->isRunning());
        ProxySetup::Inputs inputs;
        inputs.pacVariable = m_pacServer->url(QStringLiteral("/proxy.pac"));
        const ProxySetup setup = ProxySetup::decide(inputs);
        ASSERT_TRUE(setup.refusal.isEmpty()) << setup.refusal.toStdString();
        ProxyRouter::instance().configure(setup);
    }

    std::unique_ptr<TestServer> m_pacServer;
};

TEST_F(ProxyRouteTransferTest, ADeadProxyPassesEachRequestToTheNextAndDirectIgnoresTheVariables)
{
    TestProxy proxy({{}, {}, proxyHosts});
    ASSERT_TRUE(proxy.isRunning()) << proxy.log().toStdString();
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/doc", QJsonObject{{"body", "the document"}}}}}});
    ASSERT_TRUE(server.isRunning());
    const int deadPort = freePort();
    // direct.zav.test is DIRECT; everything else goes through the dead proxy, then the live one.
    usePac(QStringLiteral("function FindProxyForURL(url, host) {\n"
                          "  if (host == 'direct.zav.test') return 'DIRECT';\n"
                          "  return 'PROXY 127.0.0.1:%1; PROXY 127.0.0.1:%2';\n}\n")
               .arg(deadPort)
               .arg(proxy.port()));
    // Variables that would send everything through the live proxy: the PAC's choice stands over them.
    qputenv("https_proxy", proxy.url().toUtf8());
    qputenv("http_proxy", proxy.url().toUtf8());

    HttpClient client(HttpClientOptions{});
    const QString document = at(server, "docs.zav.test", "/doc");
    const HttpResponse viaProxy = client.get(document.toUtf8());
    EXPECT_TRUE(viaProxy.ok) << viaProxy.error.toStdString();
    EXPECT_EQ(viaProxy.body, "the document");
    EXPECT_EQ(proxy.requests(), QStringList{QStringLiteral("GET ") + document});

    // Only the proxy could resolve the name: the request went DIRECT, so it fails, and the proxy the
    // variables name never saw it.
    const HttpResponse direct = client.get(at(server, "direct.zav.test", "/doc").toUtf8());
    EXPECT_FALSE(direct.ok);
    EXPECT_TRUE(direct.error.contains(QStringLiteral("resolve"), Qt::CaseInsensitive)) << direct.error.toStdString();
    EXPECT_EQ(proxy.requests().size(), 1) << proxy.log().toStdString();
    EXPECT_EQ(m_pacServer->requestedPaths(), QStringList{QStringLiteral("/proxy.pac")}) << "fetched once";
}

TEST_F(ProxyRouteTransferTest, OnlyDeadProxiesFailTheRequestWithoutReachingTheServer)
{
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/doc", QJsonObject{{"body", "the document"}}}}}});
    ASSERT_TRUE(server.isRunning());
    usePac(QStringLiteral("function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:%1; PROXY 127.0.0.1:%2'; }")
               .arg(freePort())
               .arg(freePort() + 1));
    HttpClient client(HttpClientOptions{});
    const HttpResponse response = client.get(at(server, "docs.zav.test", "/doc").toUtf8());
    EXPECT_FALSE(response.ok);
    EXPECT_TRUE(server.requestedPaths().isEmpty()) << "went around the PAC's proxies";
}

// The proxy host the PAC names is the key of the login the user gave: "localhost" has one, the same
// proxy as "127.0.0.1" has none.
TEST_F(ProxyRouteTransferTest, APacChosenProxyGetsTheLoginGivenForItsHost)
{
    const ProxyLogin login{QStringLiteral("zav.user"), QStringLiteral("s3cret-pass")};
    TestProxy proxy({login.user, login.password, proxyHosts});
    ASSERT_TRUE(proxy.isRunning()) << proxy.log().toStdString();
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/doc", QJsonObject{{"body", "the document"}}}}}});
    ASSERT_TRUE(server.isRunning());
    ProxyCredentialStore::instance().remember(QStringLiteral("localhost"), login);
    usePac(QStringLiteral("function FindProxyForURL(url, host) {\n"
                          "  return url.indexOf('/doc?by=name') >= 0 ? 'PROXY localhost:%1' : 'PROXY 127.0.0.1:%1';\n}\n")
               .arg(proxy.port()));

    HttpClient client(HttpClientOptions{});
    const HttpResponse withLogin = client.get(at(server, "docs.zav.test", "/doc?by=name").toUtf8());
    EXPECT_TRUE(withLogin.ok) << withLogin.error.toStdString();
    EXPECT_EQ(withLogin.body, "the document");
    const HttpResponse without = client.get(at(server, "docs.zav.test", "/doc?by=address").toUtf8());
    EXPECT_FALSE(without.ok);
    EXPECT_TRUE(without.error.contains(QStringLiteral("407"))) << without.error.toStdString();
    EXPECT_EQ(server.requestedPaths().size(), 1);
}

} // namespace
