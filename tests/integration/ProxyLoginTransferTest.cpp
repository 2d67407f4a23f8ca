// The HTTP client through a proxy that asks for a login (tinyproxy with BasicAuth): a login in the proxy
// variable (percent-encoded) or one the user gave this run gets the request through, for http (the
// proxy forwards it) and for https (a tunnel through CONNECT); without one the proxy's 407 fails the
// request, even where status codes are not examined, and nothing reaches the server.
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "net/ProxyCredentialStore.h"
#include "TestProxy.h"
#include "TestServer.h"
#include "TrustedHttpsTest.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const ProxyLogin rightLogin{QStringLiteral("zav.user"), QStringLiteral("s3cret-pass")};

struct TransferCase
{
    const char *name;
    bool https;
    // The proxy variable's value, %1 the proxy's port. The user's login of this run is kept for the
    // host "localhost" only.
    const char *proxyVariable;
    bool passes;
};

void PrintTo(const TransferCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProxyLoginTransferTest : public TrustedHttpsTest, public ::testing::WithParamInterface<TransferCase>
{
protected:
    void SetUp() override
    {
        TrustedHttpsTest::SetUp();
        ProxyCredentialStore::instance().remember(QStringLiteral("localhost"), rightLogin);
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        qunsetenv("all_proxy");
        qunsetenv("ALL_PROXY");
        qunsetenv("HTTPS_PROXY");
    }
    void TearDown() override
    {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
        TrustedHttpsTest::TearDown();
    }
};

TEST_P(ProxyLoginTransferTest, PassesWithALoginAndFailsOnThe407)
{
    const TransferCase &c = GetParam();
    TestProxy proxy({rightLogin.user, rightLogin.password, {}});
    ASSERT_TRUE(proxy.isRunning()) << proxy.log().toStdString();
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/doc", QJsonObject{{"body", "the document"}}}}}},
                      c.https ? tls() : TestServer::Tls{});
    ASSERT_TRUE(server.isRunning());
    qputenv(c.https ? "https_proxy" : "http_proxy", QString::fromLatin1(c.proxyVariable).arg(proxy.port()).toUtf8());

    // As the probes use it: any status counts as an answer.
    HttpClient client(HttpClientOptions{});
    const HttpResponse response = client.get(server.url(QStringLiteral("/doc")).toUtf8());
    EXPECT_FALSE(proxy.requests().isEmpty()) << "the request did not go through the proxy";
    if (c.passes) {
        EXPECT_TRUE(response.ok) << response.error.toStdString();
        EXPECT_EQ(response.body, "the document");
        EXPECT_EQ(server.requestedPaths(), QStringList{QStringLiteral("/doc")});
    } else {
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(response.error.contains(QStringLiteral("407"))) << response.error.toStdString();
        EXPECT_TRUE(server.requestedPaths().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logins, ProxyLoginTransferTest,
    ::testing::Values(
        TransferCase{"http without a login", false, "http://127.0.0.1:%1", false},
        TransferCase{"https without a login", true, "http://127.0.0.1:%1", false},
        TransferCase{"http with the login in the variable, percent-encoded", false,
                     "http://zav%2Euser:s3cret%2Dpass@127.0.0.1:%1", true},
        TransferCase{"https with the login in the variable", true, "http://zav.user:s3cret-pass@127.0.0.1:%1", true},
        TransferCase{"http with the login given this run", false, "http://localhost:%1", true},
        TransferCase{"https with the login given this run", true, "localhost:%1", true}),
    NamedRows());

} // namespace
