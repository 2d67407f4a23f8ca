/*
 * Runs HttpClient against a local TestServer whose routes are described in JSON, and looks at each
 * exchange from both ends: the response the caller gets and the requests the server recorded.
 * Tests typically serve over HTTPS with the certificate from tls(), start from followOptions() and
 * change just the settings they are about. Each server is checked to be running before the first
 * request, because a server that never started would let the tests that expect a failure pass for
 * the wrong reason.
 */
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "TestServer.h"
#include "TrustedHttpsTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QJsonObject routes(const QJsonObject &routeTable)
{
    return QJsonObject{{"routes", routeTable}};
}

// The common starting point. The limit of 5 redirects is what the redirect table below is built
// around, so changing it here changes which of those cases should pass.
HttpClientOptions followOptions()
{
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Follow;
    options.maxRedirects = 5;
    options.cookies = HttpClientOptions::Cookies::KeepInMemory;
    options.userAgent = "Test Agent";
    return options;
}

class HttpClientTest : public TrustedHttpsTest
{
};
} // namespace

TEST_F(HttpClientTest, ReadsBodyStatusAndContentTypeOverTrustedHttps)
{
    TestServer server(routes({{"/page", QJsonObject{{"status", 404},
                                                    {"body", "not here"},
                                                    {"headers", QJsonObject{{"Content-Type", "text/html; charset=x"}}}}}}),
                      tls());
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());
    const HttpResponse response = client.get(server.url("/page").toUtf8());
    // A completed exchange counts as ok whatever its status, so a 404 still delivers its body.
    // Callers that want a 404 to fail set StatusCheck::Require2xx.
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "not here");
    EXPECT_EQ(response.contentType, "text/html; charset=x");
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject request = server.requests().first();
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(request.value("headers").toObject().value("user-agent").toString(), "Test Agent");
}

// A POST sends its body with its type, and the client's next request is a GET again.
TEST_F(HttpClientTest, APostSendsItsBodyAndTheNextRequestIsAGetAgain)
{
    TestServer server(routes({{"/report", QJsonObject{{"status", 204}}}, {"/page", QJsonObject{{"body", "p"}}}}), tls());
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());
    HttpClient::Request post;
    post.url = server.url("/report").toUtf8();
    post.headers = {"Content-Type: application/json"};
    // No method is named anywhere in the request: giving it a body is what turns it into a POST.
    post.postBody = R"({"a":"b"})";
    const HttpResponse posted = client.get(post);
    EXPECT_TRUE(posted.ok) << posted.error.toStdString();
    EXPECT_EQ(posted.status, 204);
    // Uses the same client on purpose. A method, body or header line left over from the POST would
    // show up in this request.
    const HttpResponse page = client.get(server.url("/page").toUtf8());
    EXPECT_EQ(page.body, "p");

    const QList<QJsonObject> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].value("method").toString(), "POST");
    EXPECT_EQ(requests[0].value("body").toString(), R"({"a":"b"})");
    EXPECT_EQ(requests[0].value("headers").toObject().value("content-type").toString(), "application/json");
    EXPECT_EQ(requests[1].value("method").toString(), "GET");
    EXPECT_FALSE(requests[1].contains("body"));
}

TEST_F(HttpClientTest, BinaryBodyArrivesUnchanged)
{
    // The body is given in hex because JSON text cannot carry arbitrary bytes. It contains zero
    // bytes, so code that treated it as a C string would cut it short.
    TestServer server(routes({{"/bin", QJsonObject{{"body_hex", "00ff00fe0a0d80"}}}}), tls());
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());
    const HttpResponse response = client.get(server.url("/bin").toUtf8());
    ASSERT_TRUE(response.ok);
    EXPECT_EQ(response.body, QByteArray::fromHex("00ff00fe0a0d80"));
}

struct RedirectCase
{
    const char *name;
    HttpClientOptions::Redirects redirects;
    // How many redirects the server sends before the final page, taken from the number in the
    // /redirect path.
    int hops;
    bool ok;
};

class HttpClientRedirects : public HttpClientTest, public ::testing::WithParamInterface<RedirectCase>
{
};

TEST_P(HttpClientRedirects, FollowsUpToTheLimitOrRefuses)
{
    const RedirectCase c = GetParam();
    TestServer server(QJsonObject{}, tls());
    ASSERT_TRUE(server.isRunning());
    HttpClientOptions options = followOptions();
    options.redirects = c.redirects;
    HttpClient client(options);
    // With a limit of 5, /redirect/5 uses up the allowance and still arrives, while /redirect/6
    // needs one more hop and fails. When redirects are refused, /redirect/1 already fails.
    const HttpResponse response = client.get(server.url(QStringLiteral("/redirect/%1").arg(c.hops)).toUtf8());
    EXPECT_EQ(response.ok, c.ok) << response.error.toStdString();
    if (c.ok)
        EXPECT_EQ(response.body, QByteArray(200, 'r'));
    else
        EXPECT_FALSE(response.error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpClientRedirects,
    ::testing::Values(RedirectCase{"FollowingNoHop", HttpClientOptions::Redirects::Follow, 0, true},
                      RedirectCase{"FollowingFiveHops", HttpClientOptions::Redirects::Follow, 5, true},
                      RedirectCase{"FollowingSixHops", HttpClientOptions::Redirects::Follow, 6, false},
                      RedirectCase{"RefusingNoHop", HttpClientOptions::Redirects::Refuse, 0, true},
                      RedirectCase{"RefusingOneHop", HttpClientOptions::Redirects::Refuse, 1, false}),
    NamedRows());

TEST_F(HttpClientTest, RefusedRedirectAndNon2xxNeverReachTheSink)
{
    TestServer server(routes({{"/moved", QJsonObject{{"redirect", "/elsewhere"}, {"body", "moved body"}}},
                              {"/missing", QJsonObject{{"status", 404}, {"body", "error page"}}},
                              {"/empty404", QJsonObject{{"status", 404}}}}),
                      tls());
    ASSERT_TRUE(server.isRunning());
    HttpClientOptions options; // the updater's client: defaults refuse redirects
    options.statusCheck = HttpClientOptions::StatusCheck::Require2xx;
    HttpClient client(options);
    // The first two answers have bodies that must be held back from the sink. /empty404 has none,
    // so the sink would never be called, and the failure has to come from the status itself.
    for (const char *path : {"/moved", "/missing", "/empty404"}) {
        QByteArray received;
        const HttpResponse response = client.get(server.url(path).toUtf8(), [&](const char *data, size_t size) {
            received.append(data, qsizetype(size));
            return true;
        });
        EXPECT_FALSE(response.ok) << path;
        // Whoever writes the sink's bytes to a file relies on this: an error page must not end up
        // in it.
        EXPECT_TRUE(received.isEmpty()) << path;
    }
}

TEST_F(HttpClientTest, CookiesComeBackOnLaterRequestsOfTheSameClientOnly)
{
    TestServer server(routes({{"/set", QJsonObject{{"set_cookie", "session=abc; Path=/"}, {"body", "x"}}},
                              {"/next", QJsonObject{{"body", "y"}}}}),
                      tls());
    ASSERT_TRUE(server.isRunning());
    // Three clients separate two reasons for a missing cookie: one keeps cookies, one ignores
    // them, and one keeps them but never visited /set.
    HttpClient keeping(followOptions());
    HttpClientOptions ignoringOptions = followOptions();
    ignoringOptions.cookies = HttpClientOptions::Cookies::Ignore;
    HttpClient ignoring(ignoringOptions);
    HttpClient other(followOptions());

    // The order of these five calls fixes the indexes used below: 0 and 1 belong to the keeping
    // client, 2 and 3 to the ignoring one, and 4 to the other.
    ASSERT_TRUE(keeping.get(server.url("/set").toUtf8()).ok);
    ASSERT_TRUE(keeping.get(server.url("/next").toUtf8()).ok);
    ASSERT_TRUE(ignoring.get(server.url("/set").toUtf8()).ok);
    ASSERT_TRUE(ignoring.get(server.url("/next").toUtf8()).ok);
    ASSERT_TRUE(other.get(server.url("/next").toUtf8()).ok);

    const QList<QJsonObject> requests = server.requests();
    ASSERT_EQ(requests.size(), 5);
    auto cookieOf = [&](int i) { return requests[i].value("headers").toObject().value("cookie").toString(); };
    EXPECT_EQ(cookieOf(1), "session=abc");
    EXPECT_EQ(cookieOf(3), "");
    EXPECT_EQ(cookieOf(4), "");
}

TEST_F(HttpClientTest, CertificateOfAnotherAuthorityFails)
{
    const TestCertificates stranger = TestCertificates::make("stranger");
    TestServer server(routes({{"/", QJsonObject{{"body", "hello"}}}}), {stranger.serverCert, stranger.serverKey});
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());
    const HttpResponse response = client.get(server.url("/").toUtf8());
    EXPECT_FALSE(response.ok);
    // The certificate is turned down during the TLS handshake, before any HTTP request is sent, so
    // the server has nothing to record.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpClientTest, WithoutTheExtraBundleTheTestAuthorityIsNotTrusted)
{
    // Removed before the client is created, so the client has no chance to pick up the bundle. The
    // server still uses the test certificate.
    qunsetenv("ZAV_CA_BUNDLE");
    TestServer server(routes({{"/", QJsonObject{{"body", "hello"}}}}), tls());
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());
    EXPECT_FALSE(client.get(server.url("/").toUtf8()).ok);
}

TEST_F(HttpClientTest, UnreadableBundleFailsEveryRequest)
{
    qputenv("ZAV_CA_BUNDLE", ZAV_TEST_WORK_DIR "/no-such-bundle.pem");
    // This server gets no certificate, so the request would not need the bundle at all. It must
    // fail all the same instead of carrying on without the configured authorities.
    TestServer server(routes({{"/", QJsonObject{{"body", "hello"}}}}));
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());
    const HttpResponse response = client.get(server.url("/").toUtf8());
    EXPECT_FALSE(response.ok);
    // The message names the file, so that a wrong path in the setting can be found from the error.
    EXPECT_TRUE(response.error.contains("no-such-bundle.pem")) << response.error.toStdString();
}

TEST_F(HttpClientTest, StalledServerHitsTheIdleTimeOut)
{
    TestServer server(routes({{"/stall", QJsonObject{{"stall", true}}}}), tls());
    ASSERT_TRUE(server.isRunning());
    HttpClientOptions options = followOptions();
    options.idleTimeoutMs = 1500;
    HttpClient client(options);
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResponse response = client.get(server.url("/stall").toUtf8());
    EXPECT_FALSE(response.ok);
    // The lower bound sits 100 ms below the limit of 1500 ms to allow for timer rounding. The
    // upper bound is wide so that a loaded machine does not fail the test.
    EXPECT_GE(elapsed.elapsed(), 1400);
    EXPECT_LT(elapsed.elapsed(), 30000);
}

TEST_F(HttpClientTest, SlowButSteadyBodyIsNotCutOff)
{
    // 4 chunks 1.5 s apart: each wait is well under the idle limit (a loaded machine may stretch it),
    // the whole transfer well over it.
    TestServer server(routes({{"/slow", QJsonObject{{"body_repeat", QJsonArray{"a", 4 * 65536}},
                                                    {"chunk_delay", 1.5}}}}),
                      tls());
    ASSERT_TRUE(server.isRunning());
    HttpClientOptions options = followOptions();
    // Three gaps of 1.5 s between four chunks already make 4.5 s, more than this 4 s limit, while
    // a single gap leaves 2.5 s to spare. Changing the delay, the chunk count or the limit must
    // keep both relations.
    options.idleTimeoutMs = 4000;
    HttpClient client(options);
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResponse response = client.get(server.url("/slow").toUtf8());
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.body.size(), 4 * 65536);
    EXPECT_GT(elapsed.elapsed(), options.idleTimeoutMs) << "the transfer did not outlast the idle limit";
}

TEST_F(HttpClientTest, BrokenAnswersFailWithoutCrashing)
{
    TestServer server(routes({{"/reset", QJsonObject{{"reset", true}}},
                              {"/huge", QJsonObject{{"body_repeat", QJsonArray{"0123456789abcdef", 65536}}}}}),
                      tls());
    ASSERT_TRUE(server.isRunning());
    HttpClientOptions options = followOptions();
    // The /huge body is 16 bytes repeated 65536 times, 1048576 bytes in all and twice this limit
    // of 524288, so the transfer has to be broken off midway.
    options.maxBodyBytes = 512 * 1024;
    options.idleTimeoutMs = 5000; // bounds the wait should the reset arrive late
    HttpClient client(options);
    EXPECT_FALSE(client.get(server.url("/reset").toUtf8()).ok);
    const HttpResponse huge = client.get(server.url("/huge").toUtf8());
    EXPECT_FALSE(huge.ok);
    // Even in the failed response, the part of the body that was kept stays within the limit.
    EXPECT_LE(huge.body.size(), 512 * 1024);
    EXPECT_FALSE(client.get("https://127.0.0.1:1/").ok); // nothing listens
    EXPECT_FALSE(client.get("not a url").ok);
    // A file address must fail as well: the client is for web addresses and does not read local
    // files.
    EXPECT_FALSE(client.get("file:///etc/passwd").ok);
}

TEST_F(HttpClientTest, SinkGetsTheBodyAndCanStopTheTransfer)
{
    TestServer server(routes({{"/file", QJsonObject{{"body_repeat", QJsonArray{"z", 200000}}}}}), tls());
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());
    QByteArray received;
    const HttpResponse whole = client.get(server.url("/file").toUtf8(), [&](const char *data, size_t size) {
        received.append(data, qsizetype(size));
        return true;
    });
    EXPECT_TRUE(whole.ok);
    // With a sink, the bytes go to it and are not also collected in the response, so a large
    // download need not fit in memory.
    EXPECT_TRUE(whole.body.isEmpty());
    EXPECT_EQ(received, QByteArray(200000, 'z'));

    // Returning false from the sink ends the transfer, and the caller sees that as a failed
    // request although the server did nothing wrong.
    const HttpResponse stopped = client.get(server.url("/file").toUtf8(), [](const char *, size_t) { return false; });
    EXPECT_FALSE(stopped.ok);
}

// A request may carry header lines of its own (a range, say), for that request only; the caller sees
// the answer's status and header fields before any body byte, and can still turn the answer down.
TEST_F(HttpClientTest, ExtraHeaderLinesAndTheAnswersHeadBeforeItsBody)
{
    TestServer server(routes({{"/file", QJsonObject{{"body", "0123456789"},
                                                    {"ranges", true},
                                                    {"headers", QJsonObject{{"ETag", "\"e1\""}}}}}}),
                      tls());
    ASSERT_TRUE(server.isRunning());
    HttpClient client(followOptions());

    HttpClient::Request ranged;
    ranged.url = server.url("/file").toUtf8();
    // The If-Range value equals the ETag the route sends, so the range applies and the answer is a
    // 206. Of the 10 body bytes, those from offset 4 to 9 arrive, which are the six bytes
    // "456789".
    ranged.headers = {"Range: bytes=4-", "If-Range: \"e1\""};
    QByteArray received;
    long statusAtHead = 0;
    bool bodyBeforeHead = false;
    ranged.headCheck = [&](const HttpResponse &head) {
        statusAtHead = head.status;
        // Recorded at the moment the head is seen; after the transfer the order could no longer be
        // told.
        bodyBeforeHead = !received.isEmpty();
        return true;
    };
    ranged.sink = [&](const char *data, size_t size) {
        received.append(data, qsizetype(size));
        return true;
    };
    const HttpResponse part = client.get(ranged);
    EXPECT_TRUE(part.ok) << part.error.toStdString();
    EXPECT_EQ(statusAtHead, 206);
    EXPECT_FALSE(bodyBeforeHead);
    EXPECT_EQ(received, QByteArray("456789"));
    // Field names are looked up regardless of case: the server sends "ETag" and the lookup uses
    // "etag". A field that was not sent gives an empty value.
    EXPECT_EQ(part.header("etag"), QByteArray("\"e1\""));
    EXPECT_EQ(part.header("content-range"), QByteArray("bytes 4-9/10"));
    EXPECT_TRUE(part.header("x-not-sent").isEmpty());

    // Turned down at the head: the sink sees nothing and the request fails.
    received.clear();
    // The rest of the request, its sink included, stays as it was, so a sink that remains empty
    // shows that the head check alone stopped the body.
    ranged.headCheck = [](const HttpResponse &) { return false; };
    const HttpResponse refused = client.get(ranged);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(received.isEmpty());

    // The next request of the same client carries none of those lines.
    const HttpResponse plain = client.get(server.url("/file").toUtf8());
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, QByteArray("0123456789"));
    const QList<QJsonObject> requests = server.requests();
    // The refused request counts too, since it was turned down only after the server had answered.
    // Index 0 is the accepted range, 1 the refused one and 2 the plain request.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0]["headers"].toObject()["range"].toString(), "bytes=4-");
    EXPECT_EQ(requests[0]["headers"].toObject()["if-range"].toString(), "\"e1\"");
    EXPECT_FALSE(requests[2]["headers"].toObject().contains("range"));
    EXPECT_FALSE(requests[2]["headers"].toObject().contains("if-range"));
}
