#include "net/ProxyVariables.h"
#include "net/ProxyCredentialStore.h"
#include "NamedRows.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char *name;
    const char *value;
    bool names; // a proxy host at all
    const char *host;
    int port;
    const char *user;
    const char *password;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProxyVariableParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ProxyVariableParse, ReadsHostPortAndTheDecodedLogin)
{
    const ParseCase &c = GetParam();
    const std::optional<ProxyAddress> address = ProxyVariables::parse(c.value);
    ASSERT_EQ(address.has_value(), c.names);
    if (!address)
        return;
    EXPECT_EQ(address->host, QString::fromUtf8(c.host));
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->login.user, QString::fromUtf8(c.user));
    EXPECT_EQ(address->login.password, QString::fromUtf8(c.password));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ProxyVariableParse,
    ::testing::Values(
        ParseCase{"scheme host and port", "http://proxy.corp:3128", true, "proxy.corp", 3128, "", ""},
        ParseCase{"login", "http://anna:pa55@proxy.corp:3128/", true, "proxy.corp", 3128, "anna", "pa55"},
        ParseCase{"percent-encoded login", "http://CORP%5Canna:p%40ss%3Aw%25rd@proxy.corp:3128", true, "proxy.corp",
                  3128, "CORP\\anna", "p@ss:w%rd"},
        ParseCase{"UTF-8 in the login", "http://%D0%B0%D0%BD%D0%BD%D0%B0:%D0%BF@proxy:8080", true, "proxy", 8080,
                  "анна", "п"},
        ParseCase{"no scheme", "anna:pa55@Proxy.Corp:3128", true, "proxy.corp", 3128, "anna", "pa55"},
        ParseCase{"host only", "proxy.corp", true, "proxy.corp", -1, "", ""},
        ParseCase{"user without a password", "http://anna@proxy:1", true, "proxy", 1, "anna", ""},
        ParseCase{"IPv6 host", "http://u:p@[::1]:3128", true, "::1", 3128, "u", "p"},
        ParseCase{"blank", "  ", false, "", -1, "", ""},
        ParseCase{"no host", "http://:3128", false, "", -1, "", ""}),
    NamedRows());

ProxyVariables variables(const QMap<QByteArray, QByteArray> &values)
{
    return ProxyVariables([values](const char *name) { return values.value(name); });
}

TEST(ProxyVariables, TakesTheVariableOfTheRequestsSchemeFirst)
{
    const auto v = variables({{"https_proxy", "http://s:1@secure:1"},
                              {"HTTPS_PROXY", "upper:2"},
                              {"http_proxy", "plain:3"},
                              {"all_proxy", "all:4"}});
    EXPECT_EQ(v.proxyForUrl("https://portal.example/x")->host, "secure");
    EXPECT_EQ(v.proxyForUrl("http://print.example/doc.pdf")->host, "plain");
    EXPECT_FALSE(v.proxyForUrl("ftp://files.example/").has_value());

    EXPECT_EQ(variables({{"HTTPS_PROXY", "upper:2"}, {"all_proxy", "all:4"}}).proxyForUrl("https://p/")->host, "upper");
    EXPECT_EQ(variables({{"all_proxy", "all:4"}}).proxyForUrl("http://p/")->host, "all");
    // A web server's CGI environment sets HTTP_PROXY from a request header: never read.
    EXPECT_FALSE(variables({{"HTTP_PROXY", "evil:1"}}).proxyForUrl("http://p/").has_value());
    EXPECT_FALSE(variables({}).proxyForUrl("https://p/").has_value());
}

TEST(ProxyVariables, FindsTheLoginForAProxyHostInAnyVariable)
{
    const auto v = variables({{"https_proxy", "http://secure:1"}, {"http_proxy", "http://anna:pa%2455@Plain.Corp:3"}});
    EXPECT_EQ(v.loginForHost("plain.corp"), (ProxyLogin{"anna", "pa$55"}));
    EXPECT_EQ(v.loginForHost("PLAIN.CORP"), (ProxyLogin{"anna", "pa$55"}));
    EXPECT_TRUE(v.loginForHost("secure").isEmpty());
    EXPECT_TRUE(v.loginForHost("elsewhere").isEmpty());
}

TEST(ProxyVariables, PutsALoginIntoTheVariablesOfItsHostThatCarryNone)
{
    QProcessEnvironment environment;
    environment.insert("https_proxy", "http://proxy.corp:3128");
    environment.insert("http_proxy", "proxy.corp:3128/");
    environment.insert("all_proxy", "http://other:1@proxy.corp:3128");
    environment.insert("HTTPS_PROXY", "http://elsewhere:3128");
    ProxyVariables::addLogin(environment, "Proxy.Corp", {"CORP\\anna", "p@ss:w%rd"});

    EXPECT_EQ(environment.value("https_proxy"), "http://CORP%5Canna:p%40ss%3Aw%25rd@proxy.corp:3128");
    EXPECT_EQ(environment.value("http_proxy"), "http://CORP%5Canna:p%40ss%3Aw%25rd@proxy.corp:3128/");
    EXPECT_EQ(environment.value("all_proxy"), "http://other:1@proxy.corp:3128") << "a login of its own stays";
    EXPECT_EQ(environment.value("HTTPS_PROXY"), "http://elsewhere:3128");
    // What was written reads back as the same login.
    EXPECT_EQ(ProxyVariables::parse(environment.value("https_proxy").toUtf8())->login, (ProxyLogin{"CORP\\anna", "p@ss:w%rd"}));
}

} // namespace

// The updater gets the user's login written into its proxy variable: whatever form the variable had,
// the value with the login reads back as the same proxy with that login.
TEST(ProxyVariables, ALoginPutInReadsBackOnTheSameProxy)
{
    const ProxyLogin login{QStringLiteral("CORP\\anna"), QStringLiteral("p@ss:w/rd?#%")};
    // The third names no scheme but holds "://" further on: taken as http, like a value with none.
    for (const char *value : {"http://proxy.corp:3128", "proxy.corp:3128", "//proxy.corp:3128/a://b", "[::1]:3128",
                              "socks5h://u@proxy.corp"}) {
        const std::optional<ProxyAddress> address = ProxyVariables::parse(value);
        ASSERT_TRUE(address) << value;
        const QByteArray written = ProxyVariables::withLogin(*address, login);
        const std::optional<ProxyAddress> again = ProxyVariables::parse(written);
        ASSERT_TRUE(again) << value << " -> " << written.toStdString();
        EXPECT_EQ(again->host, address->host) << value;
        EXPECT_EQ(again->port, address->port) << value;
        EXPECT_EQ(again->login, login) << value;
        EXPECT_FALSE(written.startsWith("://")) << value << " -> " << written.toStdString();
    }
}

// The start-up log line: where requests go, never with the login the variables carry.
TEST(ProxyVariables, SummaryNamesEachSchemesProxyWithoutItsLogin)
{
    const struct
    {
        QMap<QByteArray, QByteArray> values;
        QString summary;
    } cases[] = {
        {{}, "https directly, http directly"},
        {{{"https_proxy", "http://anna:SECRET@proxy.corp:3128"}, {"no_proxy", " intranet.corp,10.0.0.0/8 "}},
         "https through proxy.corp:3128, http directly, not for intranet.corp,10.0.0.0/8"},
        {{{"ALL_PROXY", "socks5h://[::1]:1080"}, {"NO_PROXY", "*"}},
         "https through [::1]:1080, http through [::1]:1080, not for *"},
        {{{"http_proxy", "proxy.corp"}}, "https directly, http through proxy.corp"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(variables(c.values).summary(), c.summary);
        EXPECT_FALSE(variables(c.values).summary().contains("SECRET"));
    }
}

// The updater the launcher starts gets every login the user gave, also for proxies no variable names
// (a PAC file's or the desktop's): whatever the login holds comes back as it was, for its host only,
// and the variable is gone from the updater's environment once read.
TEST(ProxyCredentialStore, HandsEveryLoginToTheUpdaterThroughItsEnvironment)
{
    const ProxyLogin odd{QStringLiteral("CORP\\anna, jr"), QStringLiteral("p@ss: w,o%rd ")};
    const ProxyLogin plain{QStringLiteral("bob"), QStringLiteral("x")};
    ProxyCredentialStore launcher;
    launcher.remember(QStringLiteral("Proxy.Lan"), odd);
    launcher.remember(QStringLiteral("fd00::1"), plain);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("https_proxy"), QStringLiteral("http://proxy.lan:3128"));
    launcher.addTo(environment);
    EXPECT_TRUE(environment.value(QStringLiteral("https_proxy")).contains(QLatin1Char('@')))
        << "a variable naming the proxy carries its login as before";
    const QString handed = environment.value(QString::fromLatin1(ProxyCredentialStore::handOffVariable));
    EXPECT_FALSE(handed.contains(QStringLiteral("p@ss"))) << "encoded, not as typed";

    qputenv(ProxyCredentialStore::handOffVariable, handed.toUtf8());
    ProxyCredentialStore updater;
    updater.takeFromEnvironment();
    EXPECT_EQ(updater.login(QStringLiteral("proxy.lan")), odd);
    EXPECT_EQ(updater.login(QStringLiteral("fd00::1")), plain);
    EXPECT_EQ(updater.login(QStringLiteral("other.lan")), std::nullopt);
    EXPECT_FALSE(qEnvironmentVariableIsSet(ProxyCredentialStore::handOffVariable));
}
