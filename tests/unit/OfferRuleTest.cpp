/*
 * Checks the two stages that decide whether a desk is offered a version. readShare() turns the raw
 * rollout text into a share or an invalid one, and decide() weighs the pin, the blocked versions,
 * that share and the desk's bucket. The first table tests the reading alone, the second the whole
 * decision with its logged reason, and the last test the exact edge between two neighbouring
 * buckets.
 */
#include "NamedRows.h"
#include "rollout/OfferRule.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
using Phase = OfferRule::Phase;
using Kind = OfferRule::Share::Kind;

struct ShareCase
{
    const char *name;
    std::optional<QString> member; // as JsonText gives it: strings as they are, numbers as written
    Kind kind;
    // Compared only when the kind is Percent. The numbers in the other rows merely fill the field
    // and prove nothing.
    int percent;
};

void PrintTo(const ShareCase &c, std::ostream *os)
{
    *os << c.name;
}

class RolloutMember : public ::testing::TestWithParam<ShareCase>
{
};
} // namespace

TEST_P(RolloutMember, ReadsAsAShareOrAsInvalid)
{
    const OfferRule::Share share = OfferRule::readShare(GetParam().member);
    EXPECT_EQ(share.kind, GetParam().kind);
    if (share.kind == Kind::Percent)
        EXPECT_EQ(share.percent, GetParam().percent);
}

// An absent member means everyone, but an empty one is invalid, so a damaged value does not open
// the release to all. Reading is by plain digits: "010" is ten, while "1e1" and "10.5" are refused
// although they are numbers. "0000000010" is refused for its length, even though its value is ten.
// "100" stays a Percent share and does not turn into Everyone.
INSTANTIATE_TEST_SUITE_P(
    Members, RolloutMember,
    ::testing::Values(ShareCase{"absent", std::nullopt, Kind::Everyone, 100},
                      ShareCase{"ten", QStringLiteral("10"), Kind::Percent, 10},
                      ShareCase{"zero", QStringLiteral("0"), Kind::Percent, 0},
                      ShareCase{"a hundred", QStringLiteral("100"), Kind::Percent, 100},
                      ShareCase{"leading zero", QStringLiteral("010"), Kind::Percent, 10},
                      ShareCase{"empty", QString(), Kind::Invalid, 0},
                      ShareCase{"over a hundred", QStringLiteral("101"), Kind::Invalid, 0},
                      ShareCase{"negative", QStringLiteral("-5"), Kind::Invalid, 0},
                      ShareCase{"fraction", QStringLiteral("10.5"), Kind::Invalid, 0},
                      ShareCase{"exponent", QStringLiteral("1e1"), Kind::Invalid, 0},
                      ShareCase{"percent sign", QStringLiteral("10%"), Kind::Invalid, 0},
                      ShareCase{"words", QStringLiteral("half"), Kind::Invalid, 0},
                      ShareCase{"true", QStringLiteral("true"), Kind::Invalid, 0},
                      ShareCase{"many digits", QStringLiteral("0000000010"), Kind::Invalid, 0}),
    NamedRows());

namespace {
struct DecisionCase
{
    const char *name;
    // Empty in a row means the policy pins nothing.
    QString pinned;
    QStringList blocked;
    // Without a value the desk has no id and so no place in the rollout. This differs from bucket
    // 0, which is the first to be reached.
    std::optional<int> bucket;
    Phase phase;
    QString offered;
    QString installed;
    // The raw text goes in, so decide() has to read it itself, and an unreadable share such as
    // "lots" can be tested end to end.
    std::optional<QString> rollout;
    bool offeredHere;
    // Several refusals give the same false, so this text shows that the row failed for the
    // intended cause and not for another one.
    const char *reasonSays; // a part of the logged reason
};

void PrintTo(const DecisionCase &c, std::ostream *os)
{
    *os << c.name;
}

class Offer : public ::testing::TestWithParam<DecisionCase>
{
};

const std::optional<int> Bucket1234 = 1234; // within 13 % and more, not within 12 %
} // namespace

TEST_P(Offer, FollowsThePolicyThenThePhase)
{
    const DecisionCase &c = GetParam();
    // The rule holds what belongs to the desk: its policy, bucket and phase. What belongs to the
    // release is passed to decide().
    const OfferRule rule(c.pinned, c.blocked, c.bucket, c.phase);
    const OfferRule::Decision decision = rule.decide(c.offered, c.installed, c.rollout);
    EXPECT_EQ(decision.offered, c.offeredHere) << decision.reason.toStdString();
    EXPECT_TRUE(decision.reason.contains(QLatin1String(c.reasonSays))) << decision.reason.toStdString();
}

// Skipping the phase lifts only the share: a pin, a block or an unreadable share still refuses.
// Versions compare by number, so 1.10 is newer than 1.9, while as text it would sort lower and
// look like a downgrade. A desk without an id is refused at 99 and accepted at 100, where no
// bucket is needed. The zero percent row uses bucket 0, the lowest, so a share of 0 reaches no
// desk.
INSTANTIATE_TEST_SUITE_P(
    Decisions, Offer,
    ::testing::Values(
        DecisionCase{"no policy no phase", {}, {}, Bucket1234, Phase::Honoured, "1.1", "1.0", std::nullopt, true,
                     "every desk"},
        DecisionCase{"within the share", {}, {}, Bucket1234, Phase::Honoured, "1.1", "1.0", "13", true,
                     "bucket 1234 of 10000) is within"},
        DecisionCase{"outside the share", {}, {}, Bucket1234, Phase::Honoured, "1.1", "1.0", "12", false,
                     "rollout 12%: this desk (bucket 1234 of 10000) is not within it yet"},
        DecisionCase{"zero percent", {}, {}, 0, Phase::Honoured, "1.1", "1.0", "0", false, "not within"},
        DecisionCase{"invalid share", {}, {}, 0, Phase::Honoured, "1.1", "1.0", "lots", false,
                     "rollout \"lots\" is not a share"},
        DecisionCase{"now skips the phase", {}, {}, Bucket1234, Phase::Skipped, "1.1", "1.0", "0", true,
                     "skipped by --now"},
        DecisionCase{"now does not make an invalid share valid", {}, {}, Bucket1234, Phase::Skipped, "1.1", "1.0",
                     "lots", false, "not a share"},
        DecisionCase{"no desk id waits for the whole release", {}, {}, std::nullopt, Phase::Honoured, "1.1", "1.0",
                     "99", false, "no id"},
        DecisionCase{"no desk id takes a whole release", {}, {}, std::nullopt, Phase::Honoured, "1.1", "1.0", "100",
                     true, "every desk"},
        DecisionCase{"pinned at the version offered", "1.1", {}, Bucket1234, Phase::Honoured, "1.1", "1.0",
                     std::nullopt, true, "every desk"},
        DecisionCase{"pinned at another version", "1.1", {}, Bucket1234, Phase::Honoured, "1.2", "1.0",
                     std::nullopt, false, "pins version 1.1: 1.2 is not offered"},
        DecisionCase{"pinned lower than installed", "1.0", {}, Bucket1234, Phase::Honoured, "1.0", "1.1",
                     std::nullopt, false, "lower than the installed 1.1: not a downgrade"},
        DecisionCase{"pinned by number not text", "1.10", {}, Bucket1234, Phase::Honoured, "1.10", "1.9",
                     std::nullopt, true, "every desk"},
        DecisionCase{"pin of no version form holds every version", "latest", {}, Bucket1234, Phase::Honoured,
                     "1.1", "1.0", std::nullopt, false, "pin=latest is not a version"},
        DecisionCase{"now does not pass a pin", "1.1", {}, Bucket1234, Phase::Skipped, "1.2", "1.0", "100", false,
                     "pins version 1.1"},
        DecisionCase{"blocked", {}, {"1.1", "1.3"}, Bucket1234, Phase::Honoured, "1.3", "1.0", std::nullopt, false,
                     "version 1.3 is blocked by the policy"},
        DecisionCase{"another version than the blocked ones", {}, {"1.1", "1.3"}, Bucket1234, Phase::Honoured, "1.2",
                     "1.0", std::nullopt, true, "every desk"},
        DecisionCase{"now does not pass a block", {}, {"1.2"}, Bucket1234, Phase::Skipped, "1.2", "1.0", "5", false,
                     "blocked"}),
    NamedRows());

// The bucket the rows above rely on is what the share compares: 1234 is within 13 % (bucket < 1300),
// not within 12 % (bucket < 1200).
TEST(OfferShare, TheShareIsCountedInHundredthsOfAPercentOfTheBuckets)
{
    // The last bucket inside 13 %: 13 * 100 = 1300 and 1299 < 1300. The next bucket, 1300, is
    // already outside, so a comparison with <= would fail this test.
    const OfferRule edge(QString(), {}, 1299, Phase::Honoured);
    EXPECT_TRUE(edge.decide("1.1", "1.0", QStringLiteral("13")).offered);
    EXPECT_FALSE(OfferRule(QString(), {}, 1300, Phase::Honoured).decide("1.1", "1.0", QStringLiteral("13")).offered);
}
