#include "rollout/DeskBucket.h"
#include "rollout/DeskId.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSet>

#include <vector>

namespace {
// 10,000 ids of the desk id's form, the same at every run.
const std::vector<QString> &syntheticDesks()
{
    static const std::vector<QString> desks = [] {
        std::vector<QString> ids;
        for (int i = 0; i < 10000; ++i)
            ids.push_back(QString::fromLatin1(
                QCryptographicHash::hash("desk " + QByteArray::number(i), QCryptographicHash::Md5).toHex()));
        return ids;
    }();
    return desks;
}

QSet<QString> desksWithin(int percent)
{
    QSet<QString> within;
    for (const QString &id : syntheticDesks()) {
        if (DeskBucket::isWithin(DeskBucket::of(id), percent))
            within.insert(id);
    }
    return within;
}
} // namespace

TEST(DeskBucket, ATenthOfTheDesksTakeATenPercentRelease)
{
    ASSERT_TRUE(DeskId::isWellFormed(syntheticDesks().front()));
    const auto within = desksWithin(10);
    EXPECT_GE(within.size(), 900);
    EXPECT_LE(within.size(), 1100);
}

TEST(DeskBucket, RaisingTheShareKeepsEveryDeskAlreadyIn)
{
    const auto tenth = desksWithin(10);
    const auto third = desksWithin(30);
    EXPECT_TRUE(third.contains(tenth)) << (tenth - third).size() << " desks left the release";
    EXPECT_GE(third.size(), 2800);
    EXPECT_LE(third.size(), 3200);
}

TEST(DeskBucket, NoneAtZeroEveryDeskAtAHundred)
{
    EXPECT_TRUE(desksWithin(0).isEmpty());
    EXPECT_EQ(desksWithin(100).size(), 10000);
}

// The hash is fixed: a desk keeps its bucket across runs, builds and machines. The buckets below are
// those of SHA-256 (its first 4 bytes, big-endian, modulo 10,000), worked out apart from this code.
TEST(DeskBucket, IsTheSameForAnIdOnEveryRun)
{
    EXPECT_EQ(DeskBucket::of("0123456789abcdef0123456789abcdef"), 5715);
    EXPECT_EQ(DeskBucket::of("ffffffffffffffffffffffffffffffff"), 6792);
    for (const QString &id : syntheticDesks()) {
        const int bucket = DeskBucket::of(id);
        ASSERT_GE(bucket, 0);
        ASSERT_LT(bucket, DeskBucket::count);
    }
}
