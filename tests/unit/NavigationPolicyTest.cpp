/*
 * Checks NavigationPolicy as a plain decision: an address, its frame, who started it and the step
 * go in, and one of three decisions comes out. The table takes its hosts from a made-up deployment
 * through trustedHosts(), so a row tests the derived list and the rule together. The single tests
 * then check that derived set by itself and a policy built from a list given directly.
 */
#include "config/Endpoints.h"
#include "NamedRows.h"
#include "browser/NavigationPolicy.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using Decision = NavigationPolicy::Decision;
using Frame = NavigationPolicy::Frame;
using Initiator = NavigationPolicy::Initiator;
using Step = NavigationPolicy::Step;

// Short names for the three outcomes keep the rows readable. The first one also stands for
// sub-frames that may load and for local pages, not just for trusted hosts.
const Decision inside = Decision::LoadInside;
const Decision browser = Decision::OpenInDefaultBrowser;
const Decision refused = Decision::Refuse;

// Each setting brings its own difficulty for turning an address into a host name: a port,
// capitals, an IPv6 address in brackets, plain http with a path. The allowed hosts are the
// exception, being bare names and not addresses.
Endpoints deployment()
{
    Endpoints e;
    e.primaryPortalUrl = QStringLiteral("https://portal.example.com");
    // The port is there to be ignored: the table asks for this host on the default https port and
    // expects it to load inside.
    e.mirrorPortalUrl1 = QStringLiteral("https://mirror1.portal.example.net:8443");
    e.mirrorPortalUrl2 = QStringLiteral("https://mirror2.portal.example.net");
    e.euPortalUrl = QStringLiteral("https://EU.Portal.Example.com");
    // The brackets belong to the address syntax, not to the host. QUrl gives the host as
    // 2001:db8::7, which is the form the set further down expects.
    e.intlPortalUrl = QStringLiteral("https://[2001:db8::7]:4443");
    e.runTypeUrl = QStringLiteral("https://runtype.example.com/run_type.txt");
    e.printBaseUrl = QStringLiteral("http://print.example.com/docs/");
    e.allowedHosts = QStringList{QStringLiteral("idp.example.org")};
    return e;
}

// Initiator and step are separate, so a row can state that the launcher started a load and a
// server then redirected it. That combination is judged by its target host like a page's own
// navigation.
struct NavigationCase
{
    const char *name;
    const char *url;
    Frame frame;
    Initiator initiator;
    Step step;
    Decision decision;
};

void PrintTo(const NavigationCase &c, std::ostream *os)
{
    *os << c.name;
}

class NavigationPolicyTable : public ::testing::TestWithParam<NavigationCase>
{
};

TEST_P(NavigationPolicyTable, OnlyTrustedHostsRunInTheWindow)
{
    const NavigationCase &c = GetParam();
    const NavigationPolicy policy(NavigationPolicy::trustedHosts(deployment()));
    // The address is added to the failure text because the row's name alone does not show what was
    // decided on.
    EXPECT_EQ(policy.decide(QUrl(QString::fromUtf8(c.url)), c.frame, c.initiator, c.step), c.decision) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationPolicyTable,
    ::testing::Values(
        // Every host of the deployment's own settings.
        NavigationCase{"primary portal link", "https://portal.example.com/portal/webclient/index.php", Frame::Main,
                       Initiator::Page, Step::Request, inside},
        NavigationCase{"first mirror on another port", "https://mirror1.portal.example.net/x", Frame::Main,
                       Initiator::Page, Step::Request, inside},
        NavigationCase{"second mirror", "https://mirror2.portal.example.net/", Frame::Main, Initiator::Page,
                       Step::Request, inside},
        NavigationCase{"eu base written in capitals", "https://eu.portal.example.com/a", Frame::Main, Initiator::Page,
                       Step::Request, inside},
        NavigationCase{"intl base on an IPv6 address", "https://[2001:db8::7]:4443/a", Frame::Main, Initiator::Page,
                       Step::Request, inside},
        NavigationCase{"run-type host", "https://runtype.example.com/", Frame::Main, Initiator::Page, Step::Request,
                       inside},
        NavigationCase{"print host over http", "http://print.example.com/docs/a.pdf", Frame::Main, Initiator::Page,
                       Step::Request, inside},
        NavigationCase{"print host over https", "https://print.example.com/", Frame::Main, Initiator::Page,
                       Step::Request, inside},
        NavigationCase{"allowed identity provider", "https://idp.example.org/login?next=x", Frame::Main,
                       Initiator::Page, Step::Request, inside},
        NavigationCase{"redirect to the allowed identity provider", "https://idp.example.org/auth", Frame::Main,
                       Initiator::Page, Step::ServerRedirect, inside},
        NavigationCase{"redirect back to the portal", "https://portal.example.com/cb?code=1", Frame::Main,
                       Initiator::Page, Step::ServerRedirect, inside},
        // Other sites go to the default browser, however the page gets there.
        NavigationCase{"foreign link", "https://news.example.net/story", Frame::Main, Initiator::Page, Step::Request,
                       browser},
        NavigationCase{"foreign site over http", "http://news.example.net/", Frame::Main, Initiator::Page,
                       Step::Request, browser},
        NavigationCase{"server redirect to a foreign host", "https://evil.example/steal", Frame::Main,
                       Initiator::Page, Step::ServerRedirect, browser},
        NavigationCase{"launcher's load redirected to a foreign host", "https://sso.example/", Frame::Main,
                       Initiator::Launcher, Step::ServerRedirect, browser},
        NavigationCase{"subdomain of a trusted host", "https://x.portal.example.com/", Frame::Main, Initiator::Page,
                       Step::Request, browser},
        NavigationCase{"trusted name as a prefix", "https://portal.example.com.evil.example/", Frame::Main,
                       Initiator::Page, Step::Request, browser},
        NavigationCase{"trusted name as user information", "https://portal.example.com@evil.example/", Frame::Main,
                       Initiator::Page, Step::Request, browser},
        NavigationCase{"mail link", "mailto:support@example.com", Frame::Main, Initiator::Page, Step::Request,
                       browser},
        // Pages of the page's own making, or programs of the desktop's choosing, are not shown.
        NavigationCase{"about page", "about:blank", Frame::Main, Initiator::Page, Step::Request, refused},
        NavigationCase{"data page", "data:text/html,<script>alert(1)</script>", Frame::Main, Initiator::Page,
                       Step::Request, refused},
        NavigationCase{"blob page", "blob:https://portal.example.com/0b1c", Frame::Main, Initiator::Page,
                       Step::Request, refused},
        NavigationCase{"filesystem page", "filesystem:https://portal.example.com/temporary/a.html", Frame::Main,
                       Initiator::Page, Step::Request, refused},
        NavigationCase{"data page by redirect", "data:text/html,x", Frame::Main, Initiator::Page,
                       Step::ServerRedirect, refused},
        NavigationCase{"registered program's scheme", "ms-officeapp:open?x", Frame::Main, Initiator::Page,
                       Step::Request, refused},
        // The launcher's own pages and local pages are not this rule's concern.
        NavigationCase{"launcher's loader page", "file:///opt/zav//assets/loader.html", Frame::Main,
                       Initiator::Launcher, Step::Request, inside},
        NavigationCase{"page going back to the loader page", "file:///opt/zav//assets/loader.html", Frame::Main,
                       Initiator::Page, Step::Request, inside},
        NavigationCase{"launcher's load of the chosen portal", "https://portal.example.com/viewer2/login_v/index.php",
                       Frame::Main, Initiator::Launcher, Step::Request, inside},
        // Sub-frames are the portal page's choice.
        NavigationCase{"foreign sub-frame", "https://maps.example.net/embed", Frame::Sub, Initiator::Page,
                       Step::Request, inside},
        NavigationCase{"about sub-frame", "about:blank", Frame::Sub, Initiator::Page, Step::Request, inside},
        NavigationCase{"sub-frame redirected elsewhere", "https://cdn.example.net/", Frame::Sub, Initiator::Page,
                       Step::ServerRedirect, inside}),
    NamedRows());

TEST(NavigationPolicy, TrustedHostsAreTheDeploymentsOwnAndTheAllowedOnes)
{
    // Which hosts, not in which order: the policy asks the list only whether it holds a host.
    const QStringList hosts = NavigationPolicy::trustedHosts(deployment());
    // Seven addresses and one allowed host give eight names, with scheme, port and path gone and
    // EU.Portal.Example.com in lower case. A setting left out or a host too many fails the
    // comparison. A set also hides duplicates, so a host listed twice would not be noticed here.
    EXPECT_EQ(QSet<QString>(hosts.cbegin(), hosts.cend()),
              (QSet<QString>{"portal.example.com", "mirror1.portal.example.net", "mirror2.portal.example.net",
                             "eu.portal.example.com", "2001:db8::7", "runtype.example.com", "print.example.com",
                             "idp.example.org"}))
        << hosts.join(' ').toStdString();
}

TEST(NavigationPolicy, TrustedListMayComeFromElsewhere)
{
    // A list from another source (an administrator's policy file) is taken as given, in any letter case.
    const NavigationPolicy policy(QStringList{QStringLiteral("SSO.Example.ORG")});
    // The list holds capitals and the question is in lower case. QUrl lowers the host it parses,
    // so a list kept as written and compared exactly would never match an address.
    EXPECT_TRUE(policy.trusts(QStringLiteral("sso.example.org")));
    EXPECT_EQ(policy.decide(QUrl(QStringLiteral("https://sso.example.org/")), Frame::Main, Initiator::Page,
                            Step::Request),
              inside);
    // The portal of the other tests is foreign to this policy: trust comes from the list given,
    // with no host built in.
    EXPECT_EQ(policy.decide(QUrl(QStringLiteral("https://portal.example.com/")), Frame::Main, Initiator::Page,
                            Step::Request),
              browser);
    // Addresses such as about:blank or data: have an empty host. A policy without hosts must
    // therefore answer no to an empty name, or such pages would count as trusted.
    EXPECT_FALSE(NavigationPolicy().trusts(QString()));
}

} // namespace
