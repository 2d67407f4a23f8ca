/*
 * Checks how a host list is chosen from an optional policy value and a variable's text, and how
 * the chosen hosts become Chromium command-line switches. The table covers the choice with its
 * errors, and one more test covers the switches.
 */
#include "signin/NegotiateHosts.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

namespace {

struct ChoiceCase
{
    const char *name;
    // No value means the policy is silent and the variable is used. An empty string is a value: it
    // wins and leaves no hosts. A plain QString could not keep these two apart.
    std::optional<QString> policy;
    QString variable;
    QStringList hosts;
    bool refused;
    const char *source;
};

void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.name;
}

class NegotiateHostsChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(NegotiateHostsChoice, TakesThePolicyOverTheVariable)
{
    const ChoiceCase &c = GetParam();
    const NegotiateHosts::Choice choice = NegotiateHosts::choose(c.policy, c.variable);
    EXPECT_EQ(choice.hosts, c.hosts);
    // A refused value gives a problem text and no hosts at all, yet the source still names where
    // the bad value came from. With nothing set, the source is empty too.
    EXPECT_EQ(!choice.problem.isEmpty(), c.refused) << choice.problem.toStdString();
    EXPECT_EQ(choice.source.toStdString(), c.source);
}

const QString variableName = QString::fromLatin1(NegotiateHosts::variable);

// The value " Intra.ZAV.test , wiki.zav.test" is split at the comma, trimmed and lowered to two
// hosts.
INSTANTIATE_TEST_SUITE_P(
    Table, NegotiateHostsChoice,
    ::testing::Values(
        ChoiceCase{"nothing set", std::nullopt, QString(), {}, false, ""},
        ChoiceCase{"the variable's hosts, lower case",
                   std::nullopt,
                   QStringLiteral(" Intra.ZAV.test , wiki.zav.test"),
                   {QStringLiteral("intra.zav.test"), QStringLiteral("wiki.zav.test")},
                   false,
                   "ZAV_AUTH_NEGOTIATE_HOSTS"},
        ChoiceCase{"the policy wins over the variable",
                   QStringLiteral("sso.zav.test"),
                   QStringLiteral("evil.test"),
                   {QStringLiteral("sso.zav.test")},
                   false,
                   "policy [browser] negotiate_hosts"},
        ChoiceCase{"an empty policy value turns the variable off", QString(), QStringLiteral("intra.zav.test"), {}, false,
                   "policy [browser] negotiate_hosts"},
        ChoiceCase{"a wildcard is refused: no host", std::nullopt, QStringLiteral("*.zav.test"), {}, true,
                   "ZAV_AUTH_NEGOTIATE_HOSTS"},
        ChoiceCase{"a port or scheme is refused: no host", std::nullopt, QStringLiteral("http://intra.zav.test:80"), {},
                   true, "ZAV_AUTH_NEGOTIATE_HOSTS"},
        ChoiceCase{"a wrong policy value does not fall back to the variable", QStringLiteral("intra.zav.test/path"),
                   QStringLiteral("intra.zav.test"), {}, true, "policy [browser] negotiate_hosts"}),
    NamedRows());

TEST(NegotiateHosts, TheEngineGetsBothSpellingsOfTheAllowList)
{
    // Chromium releases differ in which of the two switch names they read, so both carry the same
    // comma-separated list.
    EXPECT_EQ(NegotiateHosts::engineSwitches({QStringLiteral("intra.zav.test"), QStringLiteral("10.0.0.5")}),
              (QStringList{QStringLiteral("--auth-server-whitelist=intra.zav.test,10.0.0.5"),
                           QStringLiteral("--auth-server-allowlist=intra.zav.test,10.0.0.5")}));
    // No hosts means no switch, not a switch with an empty value.
    EXPECT_TRUE(NegotiateHosts::engineSwitches({}).isEmpty());
}

} // namespace
