/*
 * Checks, row by row, whether a client certificate is sent without a question, left for the user
 * to choose or not sent at all. The test builds a rule from a row's policy value, asks it to
 * decide for the row's host and number of offered certificates, and compares the answer. Each row
 * builds its own rule, so rows do not affect one another.
 */
#include "certificate/ClientCertificateRule.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Answer = ClientCertificateRule::Answer;

struct RuleCase
{
    const char *name;
    // No value and an empty value are separate inputs, std::nullopt and QString(); both leave the
    // choice to the user.
    std::optional<QString> policySetting; // the [browser] client_certificate_hosts value, if any
    // The host without brackets, so the list entry [fd00::1] has to match fd00::1.
    const char *host;
    int offered;
    Answer expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of RuleCase.
void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class ClientCertificateRuleTest : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(ClientCertificateRuleTest, DecidesWhoChooses)
{
    const RuleCase &c = GetParam();
    const ClientCertificateRule rule = ClientCertificateRule::fromPolicySetting(c.policySetting);
    EXPECT_EQ(rule.decide(QString::fromUtf8(c.host), c.offered), c.expected);
}

const QString listed = QStringLiteral("sso.example.com, [fd00::1], 10.0.0.7");

// The number offered is decisive at 0: SendNone, listed or not. At 1 the whole host must equal an
// entry, letter case aside; a.sso.example.com does not match sso.example.com.
INSTANTIATE_TEST_SUITE_P(
    Table, ClientCertificateRuleTest,
    ::testing::Values(
        RuleCase{"listed host, one certificate", listed, "sso.example.com", 1, Answer::SendTheOneOffered},
        RuleCase{"listed address, one certificate", listed, "10.0.0.7", 1, Answer::SendTheOneOffered},
        RuleCase{"listed IPv6 host as URLs give it", listed, "fd00::1", 1, Answer::SendTheOneOffered},
        RuleCase{"listed host in other letter case", listed, "SSO.Example.COM", 1, Answer::SendTheOneOffered},
        // Which of several stands for the user is the user's to say.
        RuleCase{"listed host, two certificates", listed, "sso.example.com", 2, Answer::AskUser},
        RuleCase{"host not listed", listed, "portal.example.com", 1, Answer::AskUser},
        RuleCase{"a sub-domain of a listed host is another host", listed, "a.sso.example.com", 1, Answer::AskUser},
        RuleCase{"a listed name inside a longer one", listed, "sso.example.com.evil.test", 1, Answer::AskUser},
        RuleCase{"no policy value", std::nullopt, "sso.example.com", 1, Answer::AskUser},
        RuleCase{"empty policy value", QString(), "sso.example.com", 1, Answer::AskUser},
        // A malformed list trusts no entry of it, not even the well-formed ones.
        RuleCase{"malformed list", QStringLiteral("sso.example.com, *.example.com"), "sso.example.com", 1,
                 Answer::AskUser},
        RuleCase{"with a port the entry names no host", QStringLiteral("sso.example.com:443"), "sso.example.com", 1,
                 Answer::AskUser},
        RuleCase{"nothing offered, listed host", listed, "sso.example.com", 0, Answer::SendNone},
        RuleCase{"nothing offered, host not listed", listed, "portal.example.com", 0, Answer::SendNone}),
    NamedRows());

} // namespace
