/*
 * Checks how PermissionRule answers a page's request for a browser feature. The rule is given a
 * function that tells whether a host is trusted, and decide() combines its answer with the kind of
 * access and with what remember() stored earlier. Untrusted hosts are denied without a question;
 * for trusted ones the kind of access selects a grant, a question to the user or a denial. The
 * page-wide clipboard has a query of its own that depends on trust as well.
 */
#include "permission/PermissionRule.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Access = PermissionRule::Access;
using Decision = PermissionRule::Decision;
using Answer = PermissionRule::Answer;

// Compares whole host names, so "x.portal.example.com" does not match. The second entry is a bare
// IP address, to show that trust is not limited to names.
bool portalTrusts(const QString &host)
{
    return host == QLatin1String("portal.example.com") || host == QLatin1String("10.1.2.3");
}

struct RuleCase
{
    const char *name;
    const char *host;
    Access access;
    Decision expected;
};

void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class PermissionRuleTable : public ::testing::TestWithParam<RuleCase>
{
};

// Each row gets a new rule, so no remembered answer can affect the decision.
TEST_P(PermissionRuleTable, DecidesAFirstRequest)
{
    const RuleCase &c = GetParam();
    EXPECT_EQ(PermissionRule(portalTrusts).decide(QString::fromUtf8(c.host), c.access), c.expected);
}

// For a trusted host, notifications and the clipboard are granted without asking, devices, screen
// and location go to the user, and the remaining features are denied. The foreign and empty hosts
// get Deny even where a trusted host would lead to a question, so the user is not bothered by
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionRuleTable,
    ::testing::Values(
        RuleCase{"trusted notifications", "portal.example.com", Access::Notifications, Decision::Grant},
        RuleCase{"trusted address notifications", "10.1.2.3", Access::Notifications, Decision::Grant},
        RuleCase{"trusted clipboard", "portal.example.com", Access::Clipboard, Decision::Grant},
        RuleCase{"trusted camera", "portal.example.com", Access::Camera, Decision::AskUser},
        RuleCase{"trusted microphone", "portal.example.com", Access::Microphone, Decision::AskUser},
        RuleCase{"trusted camera and microphone", "portal.example.com", Access::CameraAndMicrophone, Decision::AskUser},
        RuleCase{"trusted screen sharing", "portal.example.com", Access::ScreenSharing, Decision::AskUser},
        RuleCase{"trusted location", "portal.example.com", Access::Location, Decision::AskUser},
        RuleCase{"trusted other feature", "portal.example.com", Access::Other, Decision::Deny},
        RuleCase{"foreign notifications", "ads.example.net", Access::Notifications, Decision::Deny},
        RuleCase{"foreign clipboard", "ads.example.net", Access::Clipboard, Decision::Deny},
        RuleCase{"foreign camera", "ads.example.net", Access::Camera, Decision::Deny},
        RuleCase{"foreign screen sharing", "ads.example.net", Access::ScreenSharing, Decision::Deny},
        RuleCase{"foreign location", "ads.example.net", Access::Location, Decision::Deny},
        RuleCase{"a sub-domain of a trusted host is foreign", "x.portal.example.com", Access::Camera, Decision::Deny},
        // Local pages (the loader, offline and crash pages) have no host.
        RuleCase{"no host notifications", "", Access::Notifications, Decision::Deny},
        RuleCase{"no host camera", "", Access::Camera, Decision::Deny}),
    NamedRows());

// The user's answer holds for the run, for that host and that thing only.
TEST(PermissionRule, AnAnswerHoldsForItsHostAndThingOnly)
{
    // Two hosts are trusted here on purpose. Were print.example.com untrusted, its camera request
    // would give Deny, and the test could not show that the other host's grant does not carry
    // over.
    PermissionRule rule([](const QString &host) {
        return host == QLatin1String("portal.example.com") || host == QLatin1String("print.example.com");
    });
    rule.remember(QStringLiteral("portal.example.com"), Access::Camera, Answer::Granted);
    rule.remember(QStringLiteral("portal.example.com"), Access::Microphone, Answer::Denied);

    EXPECT_EQ(rule.decide(QStringLiteral("portal.example.com"), Access::Camera), Decision::Grant);
    EXPECT_EQ(rule.decide(QStringLiteral("portal.example.com"), Access::Microphone), Decision::Deny);
    // Camera and microphone together is a question of its own.
    EXPECT_EQ(rule.decide(QStringLiteral("portal.example.com"), Access::CameraAndMicrophone), Decision::AskUser);
    // Nothing was remembered for this access, so the two answers above must leave the question
    // open.
    EXPECT_EQ(rule.decide(QStringLiteral("portal.example.com"), Access::Location), Decision::AskUser);
    EXPECT_EQ(rule.decide(QStringLiteral("print.example.com"), Access::Camera), Decision::AskUser);

    // An answer given may change: the later one holds.
    rule.remember(QStringLiteral("portal.example.com"), Access::Camera, Answer::Denied);
    // The earlier grant must be replaced, not kept beside the new answer.
    EXPECT_EQ(rule.decide(QStringLiteral("portal.example.com"), Access::Camera), Decision::Deny);
}

// A grant remembered for a host the portal no longer trusts gives nothing: trust is asked each time.
TEST(PermissionRule, ARememberedGrantNeedsTheHostStillTrusted)
{
    bool trusted = true;
    // Captures the flag by reference, so changing it later changes the answer of the function the
    // rule already holds.
    PermissionRule rule([&trusted](const QString &) { return trusted; });
    rule.remember(QStringLiteral("portal.example.com"), Access::Camera, Answer::Granted);
    EXPECT_EQ(rule.decide(QStringLiteral("portal.example.com"), Access::Camera), Decision::Grant);
    trusted = false;
    // The grant is still remembered, but trust comes first. A rule that looked at its stored
    // answers before asking about trust would return Grant here.
    EXPECT_EQ(rule.decide(QStringLiteral("portal.example.com"), Access::Camera), Decision::Deny);
}

TEST(PermissionRule, ThePageWideClipboardOnlyForTrustedPages)
{
    const PermissionRule rule(portalTrusts);
    EXPECT_TRUE(rule.clipboardForPageOf(QStringLiteral("portal.example.com")));
    EXPECT_FALSE(rule.clipboardForPageOf(QStringLiteral("ads.example.net")));
    // An empty host, as a local page has, counts as untrusted here as well.
    EXPECT_FALSE(rule.clipboardForPageOf(QString()));
}

} // namespace
