/*
 * Runs the body probe against local TLS servers and checks the number it returns: characters of
 * decoded text, or no value when no usable answer came. Each test starts a server from a JSON
 * route table, makes sure it is running, probes it, then compares the result and often the
 * requests the server recorded. The later tests hand the probe to the portal selector and run it
 * through a table of TLS cases. A probe carries cookies from one call to the next, so whether
 * calls share one matters.
 */
#include "portal/BodyProbe.h"
#include "NamedRows.h"
#include "portal/PortalSelectionEvents.h"
#include "portal/PortalSelector.h"
#include "TestServer.h"
#include "TlsCases.h"
#include "TrustedHttpsTest.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Builds one entry of a route table. The body is given as text, so a body in another encoding has
// to be spelled out as body_hex instead.
QJsonObject page(int status, const QString &body, const QString &contentType = "text/html; charset=utf-8")
{
    return QJsonObject{{"status", status}, {"body", body}, {"headers", QJsonObject{{"Content-Type", contentType}}}};
}

class BodyProbeTest : public TrustedHttpsTest
{
};
} // namespace

TEST_F(BodyProbeTest, MeasuresDecodedTextWhateverTheStatus)
{
    // Six letters, but twelve bytes in UTF-8, so a probe that counted bytes would return 12 for
    // /utf8.
    const QString cyrillic = QString::fromUtf8("Привет");
    TestServer server(
        QJsonObject{{"routes",
                     QJsonObject{{"/404", page(404, QString(500, 'e'))},
                                 {"/500", page(500, "")},
                                 {"/cp1251", QJsonObject{{"body_hex", "cff0e8e2e5f2"},
                                                         {"headers", QJsonObject{{"Content-Type",
                                                                                  "text/html; charset=windows-1251"}}}}},
                                 {"/utf8", page(200, cyrillic, "text/plain")},
                                 {"/unknown", page(200, "abc", "text/html; charset=x-no-such-set")}}}},
        tls());
    ASSERT_TRUE(server.isRunning());
    BodyProbe probe;
    QString text;
    EXPECT_EQ(probe.probeBodyLength(server.url("/404"), nullptr), 500);
    // An empty page is a measured length of 0, distinct from the missing value that stands for
    // failure.
    EXPECT_EQ(probe.probeBodyLength(server.url("/500"), nullptr), 0);
    // The six bytes of body_hex must decode through the charset in the header; checking the text
    // as well catches a wrong decoding that happens to have the right length.
    EXPECT_EQ(probe.probeBodyLength(server.url("/cp1251"), &text), 6);
    EXPECT_EQ(text, cyrillic);
    EXPECT_EQ(probe.probeBodyLength(server.url("/utf8"), nullptr), 6);
    // The body is plain ASCII, yet a charset that cannot be resolved gives no length rather than a
    // guess.
    EXPECT_EQ(probe.probeBodyLength(server.url("/unknown"), nullptr), std::nullopt);
    // The 200 is a length in characters, not a status. Five redirects still end in a page; six
    // give no length.
    EXPECT_EQ(probe.probeBodyLength(server.url("/redirect/5"), nullptr), 200);
    EXPECT_EQ(probe.probeBodyLength(server.url("/redirect/6"), nullptr), std::nullopt);
    for (const QJsonObject &request : server.requests())
        EXPECT_EQ(request.value("headers").toObject().value("user-agent").toString(), "Kelmora Launcher");
}

TEST_F(BodyProbeTest, CookieFromOneProbeComesBackOnTheNext)
{
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/first", QJsonObject{{"set_cookie", "sid=42; Path=/"},
                                                                                {"body", "x"}}},
                                                         {"/second", page(200, "y")}}}},
                      tls());
    ASSERT_TRUE(server.isRunning());
    // Both calls must go through this one probe, because the cookie is expected to carry over
    // between them.
    BodyProbe probe;
    ASSERT_TRUE(probe.probeBodyLength(server.url("/first"), nullptr));
    ASSERT_TRUE(probe.probeBodyLength(server.url("/second"), nullptr));
    const QList<QJsonObject> requests = server.requests();
    // Stops the test here on a wrong count, since the next line indexes the second request.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].value("headers").toObject().value("cookie").toString(), "sid=42");
}

TEST_F(BodyProbeTest, UntrustedCertificateAndStalledServerFail)
{
    const TestCertificates stranger = TestCertificates::make("stranger");
    // The page is 500 characters long, so accepting the certificate by mistake would show up as a
    // length.
    TestServer untrusted(QJsonObject{{"routes", QJsonObject{{"/", page(200, QString(500, 'a'))}}}},
                         {stranger.serverCert, stranger.serverKey});
    TestServer stalled(QJsonObject{{"routes", QJsonObject{{"/", QJsonObject{{"stall", true}}}}}}, tls());
    ASSERT_TRUE(untrusted.isRunning());
    ASSERT_TRUE(stalled.isRunning());

    // Starts from the probe's own options so that only the idle timeout differs; one second keeps
    // the stalled case short.
    HttpClientOptions options = BodyProbe::clientOptions();
    options.idleTimeoutMs = 1000;
    BodyProbe probe(options);
    EXPECT_EQ(probe.probeBodyLength(untrusted.url("/"), nullptr), std::nullopt);
    EXPECT_EQ(probe.probeBodyLength(stalled.url("/"), nullptr), std::nullopt);
}

// The whole selection over real servers: the EU base answers 200 with 99 characters, the
// international one 404 with a 500-character page.
TEST_F(BodyProbeTest, SelectionTakesThe404PageServerOverThe99CharacterOne)
{
    TestServer eu(QJsonObject{{"routes", QJsonObject{{"/", page(200, QString(99, 'e'))}}}}, tls());
    TestServer intl(QJsonObject{{"routes", QJsonObject{{"/", page(404, QString(500, 'i'))}}}}, tls());
    ASSERT_TRUE(eu.isRunning());
    ASSERT_TRUE(intl.isRunning());
    Endpoints endpoints;
    // Loopback ports where no server is expected, so these bases drop out and the choice falls
    // between the two real servers.
    endpoints.primaryPortalUrl = "https://127.0.0.1:1";
    endpoints.mirrorPortalUrl1 = "https://127.0.0.1:2";
    endpoints.mirrorPortalUrl2 = "https://127.0.0.1:3";
    endpoints.euPortalUrl = eu.url();
    endpoints.intlPortalUrl = intl.url();
    endpoints.runTypeUrl = "https://127.0.0.1:4/run_type.txt";

    BodyProbe probe;
    // Records each choice as "base loginUrl" and ignores captions; comparing the whole list also
    // proves that exactly one choice was made.
    struct Chosen : PortalSelectionEvents
    {
        void onCaption(const QString &) override {}
        void onPortalChosen(const PortalChoice &choice) override { loads << choice.base + " " + choice.loginUrl; }
        QStringList loads;
    } chosen;
    PortalSelector selector(probe, endpoints, [] { return QStringLiteral("en-US"); }, chosen);
    // The results are read straight after this call, so the selection has to be complete when it
    // returns.
    selector.selectPortal();
    EXPECT_EQ(chosen.loads, QStringList{intl.url() + " " + intl.url("/viewer2/login_v/index.php")});
    EXPECT_EQ(eu.requestedPaths(), QStringList{"/"});
    // The lists are exact: an extra probe, or a fetch of the login page itself, would fail here.
    EXPECT_EQ(intl.requestedPaths(), (QStringList{"/", "/"}));
}

namespace {
class BodyProbeTls : public TlsCaseTest
{
};
} // namespace

TEST_P(BodyProbeTls, ProbesOnlyAServerWithAValidCertificateOverCurrentTls)
{
    const TlsCase &c = GetParam();
    TlsCaseServer server(c, QJsonObject{{"routes", QJsonObject{{"/", page(200, QString(500, 'a'))}}}});
    ASSERT_TRUE(server.isRunning());
    BodyProbe probe;
    const std::optional<int> length = probe.probeBodyLength(server.url("/"), nullptr);
    if (c.accepted)
        EXPECT_EQ(length, 500);
    else
        EXPECT_EQ(length, std::nullopt);
    // A refused server must see no request at all, and an accepted one exactly one. The count has
    // to be read before the control below, which contacts the same server.
    EXPECT_EQ(server.requestCount(), c.accepted ? 1 : 0) << server.requestsText().toStdString();
    // Control: the same server answers a client that checks nothing, so a refusal above was ours.
    EXPECT_TRUE(server.answersAClientThatChecksNothing("/"));
}

// Runs the test once for each row of the TLS table, with NamedRows supplying the test names.
INSTANTIATE_TEST_SUITE_P(Servers, BodyProbeTls, ::testing::ValuesIn(tlsCases()), NamedRows());
