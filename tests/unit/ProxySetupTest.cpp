// Where requests find their proxy: what a PAC answer means, which hosts bypass a fixed proxy, which
// source decides (policy, ZAV_PROXY_PAC_URL, the variables, the desktop), the desktops' settings, and
// the engine's switches for the same decision.
#include "net/ProxySetup.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct AnswerCase
{
    const char *name;
    const char *answer;
    const char *routes; // ProxyRoute::shown of the list, with the schemes of the proxies
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

QString withSchemes(const QList<ProxyRoute> &routes)
{
    QStringList parts;
    for (const ProxyRoute &route : routes)
        parts << (route.isDirect() ? QStringLiteral("DIRECT") : QString::fromUtf8(route.curlValue()));
    return parts.join(QLatin1Char(' '));
}

class PacAnswer : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(PacAnswer, GivesTheRoutesInOrder)
{
    EXPECT_EQ(withSchemes(ProxyRoute::parsePacAnswer(GetParam().answer)), QString::fromUtf8(GetParam().routes));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PacAnswer,
    ::testing::Values(
        AnswerCase{"direct", "DIRECT", "DIRECT"},
        AnswerCase{"two proxies then direct", "PROXY a.lan:3128; PROXY 10.0.0.2:8080; DIRECT",
                   "http://a.lan:3128 http://10.0.0.2:8080 DIRECT"},
        AnswerCase{"spacing and case", "  proxy   A.Lan:3128 ;;direct ; ", "http://a.lan:3128 DIRECT"},
        AnswerCase{"HTTPS and HTTP keywords", "HTTPS tls.lan:443; HTTP plain.lan:81", "https://tls.lan:443 http://plain.lan:81"},
        AnswerCase{"a proxy without a port", "PROXY a.lan", "http://a.lan:80"},
        AnswerCase{"IPv6 proxy", "PROXY [fd00::1]:3128", "http://[fd00::1]:3128"},
        AnswerCase{"SOCKS is left out", "SOCKS5 s.lan:1080; PROXY a.lan:1", "http://a.lan:1"},
        AnswerCase{"malformed entries are left out", "PROXY; PROXY a b; PROXY u:p@x:1; PROXY a.lan:99999; DIRECT x",
                   ""},
        AnswerCase{"duplicates once", "PROXY a:1; PROXY a:1; DIRECT; DIRECT", "http://a:1 DIRECT"},
        AnswerCase{"empty", "", ""}),
    NamedRows());

struct BypassCase
{
    const char *name;
    const char *list;
    const char *host;
    bool bypassed;
};

void PrintTo(const BypassCase &c, std::ostream *os)
{
    *os << c.name;
}

class Bypass : public ::testing::TestWithParam<BypassCase>
{
};

TEST_P(Bypass, MatchesAsNoProxyDoes)
{
    const BypassCase &c = GetParam();
    EXPECT_EQ(ProxyBypass::parse(QString::fromUtf8(c.list)).matches(QString::fromUtf8(c.host)), c.bypassed);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Bypass,
    ::testing::Values(BypassCase{"the name itself", "intra.lan", "intra.lan", true},
                      BypassCase{"a host under the name", "intra.lan", "wiki.intra.lan", true},
                      BypassCase{"a name that only ends alike", "intra.lan", "extra-intra.lan", false},
                      BypassCase{"leading dot", ".corp.example", "a.corp.example", true},
                      BypassCase{"star dot, desktop style", "*.local", "printer.local", true},
                      BypassCase{"case and a port", "Intra.LAN:8080", "INTRA.lan", true},
                      BypassCase{"semicolons and spaces", "a.lan; b.lan c.lan", "c.lan", true},
                      BypassCase{"an address", "10.1.2.3", "10.1.2.3", true},
                      BypassCase{"another address", "10.1.2.3", "10.1.2.4", false},
                      BypassCase{"a network", "127.0.0.0/8", "127.4.5.6", true},
                      BypassCase{"outside the network", "10.0.0.0/8", "11.0.0.1", false},
                      BypassCase{"IPv6 network", "fd00::/8", "[fd12::1]", true},
                      BypassCase{"a name is no address", "10.0.0.0/8", "ten.lan", false},
                      BypassCase{"star", "*", "anything.example", true},
                      BypassCase{"empty", "", "intra.lan", false}),
    NamedRows());

TEST(Bypass, EngineListAddsTheHostsUnderEachName)
{
    EXPECT_EQ(ProxyBypass::parse(QStringLiteral("intra.lan, *.local, 10.0.0.0/8, ::1")).engineList(),
              QStringLiteral("intra.lan;.intra.lan;local;.local;10.0.0.0/8;::1"));
}

// Which source decides, in order, and what it decides.
struct SourceCase
{
    const char *name;
    const char *policyPac;   // nullptr: not in the policy
    const char *policyProxy;
    const char *pacVariable;
    bool variables;
    const char *desktopPac;  // nullptr: the desktop says nothing
    ProxySetup::Source source;
    ProxySetup::Kind kind;
    const char *pacUrl;
    bool desktopAsked;
    bool refused;
};

void PrintTo(const SourceCase &c, std::ostream *os)
{
    *os << c.name;
}

class SourceOrder : public ::testing::TestWithParam<SourceCase>
{
};

TEST_P(SourceOrder, TheFirstSourceThatSaysAnythingDecides)
{
    const SourceCase &c = GetParam();
    ProxySetup::Inputs inputs;
    inputs.policyPath = QStringLiteral("/etc/zav/policy.ini");
    if (c.policyPac)
        inputs.policyPacUrl = QString::fromUtf8(c.policyPac);
    if (c.policyProxy)
        inputs.policyProxy = QString::fromUtf8(c.policyProxy);
    inputs.pacVariable = QString::fromUtf8(c.pacVariable);
    inputs.variablesSet = c.variables;
    bool asked = false;
    inputs.desktop = [&]() -> std::optional<DesktopProxySettings> {
        asked = true;
        if (!c.desktopPac)
            return std::nullopt;
        DesktopProxySettings::GnomeKeys keys;
        keys.mode = QStringLiteral("auto");
        keys.autoconfigUrl = QString::fromUtf8(c.desktopPac);
        return DesktopProxySettings::fromGnome(keys);
    };

    const ProxySetup setup = ProxySetup::decide(inputs);
    EXPECT_EQ(setup.source, c.source);
    EXPECT_EQ(asked, c.desktopAsked);
    EXPECT_EQ(!setup.refusal.isEmpty(), c.refused) << setup.refusal.toStdString();
    if (c.refused)
        return;
    EXPECT_EQ(setup.kind, c.kind);
    EXPECT_EQ(setup.pacUrl, QString::fromUtf8(c.pacUrl));
}

using S = ProxySetup::Source;
using K = ProxySetup::Kind;
INSTANTIATE_TEST_SUITE_P(
    Sources, SourceOrder,
    ::testing::Values(
        SourceCase{"policy PAC over everything", "http://wpad.lan/p.pac", "proxy.lan:3128", "http://other/p.pac", true,
                   "http://desk/p.pac", S::Policy, K::Pac, "http://wpad.lan/p.pac", false, false},
        SourceCase{"policy proxy over the variable", nullptr, "proxy.lan:3128", "http://other/p.pac", true, nullptr,
                   S::Policy, K::Fixed, "", false, false},
        SourceCase{"policy says direct", nullptr, "DIRECT", "", true, nullptr, S::Policy, K::Direct, "", false, false},
        SourceCase{"the PAC variable over the proxy variables", nullptr, nullptr, "file:///etc/zav/p.pac", true,
                   "http://desk/p.pac", S::PacVariable, K::Pac, "file:///etc/zav/p.pac", false, false},
        SourceCase{"the variables over the desktop", nullptr, nullptr, "", true, "http://desk/p.pac", S::Variables,
                   K::Variables, "", false, false},
        SourceCase{"the desktop's PAC", nullptr, nullptr, "", false, "https://desk.lan/p.pac", S::Desktop, K::Pac,
                   "https://desk.lan/p.pac", true, false},
        SourceCase{"a desktop PAC address of the wrong form is no proxy", nullptr, nullptr, "", false,
                   "ftp://desk.lan/p.pac", S::Desktop, K::Direct, "", true, false},
        SourceCase{"nothing anywhere", nullptr, nullptr, "", false, nullptr, S::Nothing, K::Direct, "", true, false},
        SourceCase{"policy PAC of the wrong form", "ftp://wpad.lan/p.pac", nullptr, "", false, nullptr, S::Policy,
                   K::Direct, "", false, true},
        SourceCase{"policy proxy with a login", nullptr, "http://u:p@proxy.lan:3128", "", false, nullptr, S::Policy,
                   K::Direct, "", false, true},
        SourceCase{"PAC variable with a relative file", nullptr, nullptr, "file:p.pac", false, nullptr,
                   S::PacVariable, K::Direct, "", false, true},
        SourceCase{"PAC variable with a login", nullptr, nullptr, "http://u:p@wpad/p.pac", false, nullptr,
                   S::PacVariable, K::Direct, "", false, true}),
    NamedRows());

TEST(SourceOrder, ARefusalNamesItsSource)
{
    ProxySetup::Inputs inputs;
    inputs.policyPath = QStringLiteral("/etc/zav/policy.ini");
    inputs.policyPacUrl = QStringLiteral("gopher://x/p.pac");
    EXPECT_EQ(ProxySetup::decide(inputs).refusal,
              QStringLiteral("proxy_pac_url in [network] of /etc/zav/policy.ini is \"gopher://x/p.pac\": it must be an "
                             "http, https or file address. Set proxy_pac_url in [network] of /etc/zav/policy.ini to a "
                             "value of that form."));
    ProxySetup::Inputs variable;
    variable.pacVariable = QStringLiteral("http://anna:s3cret@wpad.lan/p.pac");
    const QString refusal = ProxySetup::decide(variable).refusal;
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("ZAV_PROXY_PAC_URL is \"http://anna@wpad.lan/p.pac\""))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("s3cret")));
}

TEST(DesktopSettings, GnomeManualTakesTheHttpProxyForHttpsWhenThatIsEmpty)
{
    DesktopProxySettings::GnomeKeys keys;
    keys.mode = QStringLiteral("manual");
    keys.httpHost = QStringLiteral("Proxy.Lan");
    keys.httpPort = 3128;
    keys.ignoreHosts = {QStringLiteral("localhost"), QStringLiteral("*.local")};
    const DesktopProxySettings settings = DesktopProxySettings::fromGnome(keys);
    EXPECT_EQ(settings.mode, DesktopProxySettings::Mode::Manual);
    ASSERT_TRUE(settings.httpProxy && settings.httpsProxy);
    EXPECT_EQ(settings.httpsProxy->shown(), QStringLiteral("proxy.lan:3128"));
    keys.httpsHost = QStringLiteral("tls.lan");
    keys.httpsPort = 8443;
    EXPECT_EQ(DesktopProxySettings::fromGnome(keys).httpsProxy->shown(), QStringLiteral("tls.lan:8443"));
    keys.httpPort = 0; // GNOME's "not set"
    EXPECT_FALSE(DesktopProxySettings::fromGnome(keys).httpProxy);
}

struct KdeCase
{
    const char *name;
    const char *text;
    DesktopProxySettings::Mode mode;
    const char *pacUrl;
    const char *httpProxy;  // shown, "" for none
    const char *httpsProxy;
    const char *ignore;     // joined by ","
};

void PrintTo(const KdeCase &c, std::ostream *os)
{
    *os << c.name;
}

class KdeSettings : public ::testing::TestWithParam<KdeCase>
{
};

TEST_P(KdeSettings, ReadFromKioslaverc)
{
    const KdeCase &c = GetParam();
    const DesktopProxySettings settings = DesktopProxySettings::fromKioslaverc(c.text);
    EXPECT_EQ(settings.mode, c.mode);
    EXPECT_EQ(settings.pacUrl, QString::fromUtf8(c.pacUrl));
    EXPECT_EQ(settings.httpProxy ? settings.httpProxy->shown() : QString(), QString::fromUtf8(c.httpProxy));
    EXPECT_EQ(settings.httpsProxy ? settings.httpsProxy->shown() : QString(), QString::fromUtf8(c.httpsProxy));
    EXPECT_EQ(settings.ignoreHosts.join(QLatin1Char(',')), QString::fromUtf8(c.ignore));
}

INSTANTIATE_TEST_SUITE_P(
    Files, KdeSettings,
    ::testing::Values(
        KdeCase{"manual, old form with a space", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.lan 3128\n"
                                                 "httpsProxy=http://proxy.lan 3129\nNoProxyFor=localhost,.corp\n",
                DesktopProxySettings::Mode::Manual, "", "proxy.lan:3128", "proxy.lan:3129", "localhost,.corp"},
        KdeCase{"manual, URL form", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.lan:8080\n",
                DesktopProxySettings::Mode::Manual, "", "proxy.lan:8080", "", ""},
        KdeCase{"a PAC address, locked by the administrator",
                "[Other]\nProxyType=1\n[Proxy Settings][$i]\n[Proxy Settings]\nProxyType[$i]=2\n"
                "Proxy Config Script=http://wpad.lan/proxy.pac\n",
                DesktopProxySettings::Mode::Auto, "http://wpad.lan/proxy.pac", "", "", ""},
        KdeCase{"another section's keys do not count", "[Other]\nProxyType=1\nhttpProxy=http://x:1\n",
                DesktopProxySettings::Mode::None, "", "", "", ""},
        KdeCase{"discovery decides nothing", "[Proxy Settings]\nProxyType=3\n", DesktopProxySettings::Mode::None, "",
                "", "", ""},
        KdeCase{"garbage", "\x01\xff[Proxy Settings\nProxyType", DesktopProxySettings::Mode::None, "", "", "", ""}),
    NamedRows());

struct SwitchCase
{
    const char *name;
    ProxySetup setup;
    QStringList switches;
};

void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.name;
}

ProxySetup fixedSetup()
{
    ProxySetup setup;
    setup.kind = ProxySetup::Kind::Fixed;
    setup.httpProxy = ProxyRoute::proxy(QStringLiteral("proxy.lan"), 3128);
    setup.httpsProxy = ProxyRoute::proxy(QStringLiteral("tls.lan"), 443, QStringLiteral("https"));
    setup.bypass = ProxyBypass::parse(QStringLiteral("intra.lan"));
    return setup;
}

ProxySetup pacSetup(const QString &url)
{
    ProxySetup setup;
    setup.kind = ProxySetup::Kind::Pac;
    setup.pacUrl = url;
    return setup;
}

ProxySetup kindOnly(ProxySetup::Kind kind)
{
    ProxySetup setup;
    setup.kind = kind;
    return setup;
}

class EngineSwitches : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(EngineSwitches, SayWhatTheTransfersDo)
{
    EXPECT_EQ(GetParam().setup.engineSwitches(), GetParam().switches);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EngineSwitches,
    ::testing::Values(
        SwitchCase{"the variables as always", kindOnly(ProxySetup::Kind::Variables), {}},
        SwitchCase{"direct", kindOnly(ProxySetup::Kind::Direct), {QStringLiteral("--no-proxy-server")}},
        SwitchCase{"fixed per scheme with bypass",
                   fixedSetup(),
                   {QStringLiteral("--proxy-server=http=http://proxy.lan:3128;https=https://tls.lan:443"),
                    QStringLiteral("--proxy-bypass-list=intra.lan;.intra.lan")}},
        SwitchCase{"an http PAC as it is",
                   pacSetup(QStringLiteral("http://127.0.0.1:8080/proxy.pac?site=a")),
                   {QStringLiteral("--proxy-pac-url=http://127.0.0.1:8080/proxy.pac?site=a")}},
        SwitchCase{"an unreadable file PAC is direct", pacSetup(QStringLiteral("file:///nonexistent/zav/proxy.pac")),
                   {QStringLiteral("--no-proxy-server")}}),
    NamedRows());

TEST(EngineSwitches, AFilePacGoesToTheEngineAsItsText)
{
    const QString folder = freshWorkFolder(QStringLiteral("proxy-setup"));
    const QByteArray script = "function FindProxyForURL(url, host) { return \"PROXY a.lan:1; DIRECT\"; }\n";
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/proxy.pac"), script));
    const QStringList switches = pacSetup(QUrl::fromLocalFile(folder + QStringLiteral("/proxy.pac")).toString()).engineSwitches();
    ASSERT_EQ(switches.size(), 1);
    const QString prefix = QStringLiteral("--proxy-pac-url=data:application/x-ns-proxy-autoconfig;base64,");
    ASSERT_TRUE(switches[0].startsWith(prefix)) << switches[0].toStdString();
    EXPECT_EQ(QByteArray::fromBase64(switches[0].mid(prefix.size()).toLatin1()), script);
}

TEST(ProxySetupLog, ThePacAddressIsShownWithoutItsQueryOrLogin)
{
    ProxySetup setup = pacSetup(QStringLiteral("https://wpad.lan/proxy.pac?token=s3cret"));
    setup.sourceName = QStringLiteral("ZAV_PROXY_PAC_URL");
    EXPECT_EQ(setup.describe(), QStringLiteral("ZAV_PROXY_PAC_URL: the PAC file https://wpad.lan/proxy.pac"));
}

} // namespace
