#include "NamedRows.h"
#include "download/ResumeRule.h"

#include <gtest/gtest.h>

namespace {
const QByteArray packageUrl = "http://updates.example/update.zip";

PartialRecord recordOf(const QByteArray &url, qint64 total, PartialRecord::ValidatorKind kind = PartialRecord::ValidatorKind::ETag,
                       const QByteArray &validator = "\"v1\"")
{
    PartialRecord record;
    record.url = url;
    record.totalBytes = total;
    record.validatorKind = kind;
    record.validator = validator;
    return record;
}

ResumeRule::Kept kept(bool partialExists, qint64 partialBytes, bool recordExists, std::optional<PartialRecord> record)
{
    ResumeRule::Kept k;
    k.partialExists = partialExists;
    k.partialBytes = partialBytes;
    k.recordExists = recordExists;
    k.record = std::move(record);
    return k;
}

struct PlanCase
{
    const char *name;
    ResumeRule::Kept kept;
    bool continuing;
    bool removeKept;
    qint64 offset;
};

void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResumePlans : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(ResumePlans, ContinueOnlyAShorterPartOfTheSamePackage)
{
    const PlanCase &c = GetParam();
    const ResumeRule::Plan plan = ResumeRule::plan(packageUrl, c.kept);
    EXPECT_EQ(plan.continuing, c.continuing);
    EXPECT_EQ(plan.removeKept, c.removeKept);
    EXPECT_EQ(plan.offset, c.offset);
    if (c.continuing)
        EXPECT_EQ(plan.record, *c.kept.record);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResumePlans,
    ::testing::Values(
        PlanCase{"nothing kept", kept(false, 0, false, std::nullopt), false, false, 0},
        PlanCase{"a part of the same package", kept(true, 3000, true, recordOf(packageUrl, 8000)), true, false, 3000},
        PlanCase{"all but the last byte", kept(true, 7999, true, recordOf(packageUrl, 8000)), true, false, 7999},
        PlanCase{"a part dated by Last-Modified",
                 kept(true, 10, true,
                      recordOf(packageUrl, 20, PartialRecord::ValidatorKind::LastModified, "Tue, 15 Dec 2026 10:00:00 GMT")),
                 true, false, 10},
        PlanCase{"a part of another address", kept(true, 3000, true, recordOf(packageUrl + "?v=2", 8000)), false, true, 0},
        PlanCase{"partial without its record", kept(true, 3000, false, std::nullopt), false, true, 0},
        PlanCase{"partial with a damaged record", kept(true, 3000, true, std::nullopt), false, true, 0},
        PlanCase{"record without its partial", kept(false, 0, true, recordOf(packageUrl, 8000)), false, true, 0},
        PlanCase{"damaged record alone", kept(false, 0, true, std::nullopt), false, true, 0},
        PlanCase{"empty partial", kept(true, 0, true, recordOf(packageUrl, 8000)), false, true, 0},
        PlanCase{"partial as long as the package", kept(true, 8000, true, recordOf(packageUrl, 8000)), false, true, 0},
        PlanCase{"partial longer than the package", kept(true, 9000, true, recordOf(packageUrl, 8000)), false, true, 0}),
    NamedRows());

TEST(ResumeRule, AContinuingRequestAsksForTheRestIfTheFileIsStillTheSame)
{
    const ResumeRule::Plan plan = ResumeRule::plan(packageUrl, kept(true, 3000, true, recordOf(packageUrl, 8000)));
    EXPECT_EQ(plan.requestHeaders(), (QList<QByteArray>{"Range: bytes=3000-", "If-Range: \"v1\""}));
    EXPECT_TRUE(ResumeRule::whole().requestHeaders().isEmpty());
    EXPECT_FALSE(ResumeRule::whole().continuing);
}

struct AnswerCase
{
    const char *name;
    bool continuing; // else the whole package was asked for
    PartialRecord::ValidatorKind kind;
    long status;
    QByteArray contentRange;
    QByteArray etag;
    QByteArray lastModified;
    ResumeRule::Take take;
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResumeAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(ResumeAnswers, AppendOnlyTheRestOfTheSameFile)
{
    const AnswerCase &c = GetParam();
    const QByteArray validator =
        c.kind == PartialRecord::ValidatorKind::ETag ? QByteArray("\"v1\"") : QByteArray("Tue, 15 Dec 2026 10:00:00 GMT");
    const ResumeRule::Plan plan =
        c.continuing ? ResumeRule::plan(packageUrl, kept(true, 3000, true, recordOf(packageUrl, 8000, c.kind, validator)))
                     : ResumeRule::whole();
    ASSERT_EQ(plan.continuing, c.continuing);
    EXPECT_EQ(ResumeRule::onAnswer(plan, c.status, c.contentRange, c.etag, c.lastModified), c.take);
}

using Take = ResumeRule::Take;
constexpr auto ETag = PartialRecord::ValidatorKind::ETag;
constexpr auto Date = PartialRecord::ValidatorKind::LastModified;
const QByteArray date = "Tue, 15 Dec 2026 10:00:00 GMT";
const QByteArray laterDate = "Wed, 16 Dec 2026 08:00:00 GMT";

INSTANTIATE_TEST_SUITE_P(
    Table, ResumeAnswers,
    ::testing::Values(
        AnswerCase{"the rest, same ETag", true, ETag, 206, "bytes 3000-7999/8000", "\"v1\"", date, Take::Append},
        AnswerCase{"the rest, same date", true, Date, 206, "bytes 3000-7999/8000", "", date, Take::Append},
        AnswerCase{"whole body: no ranges or a changed file", true, ETag, 200, "", "\"v2\"", laterDate, Take::WholeBody},
        AnswerCase{"whole body asked for", false, ETag, 200, "", "\"v1\"", date, Take::WholeBody},
        AnswerCase{"another ETag on the kept part", true, ETag, 206, "bytes 3000-7999/8000", "\"v2\"", date, Take::AskWhole},
        AnswerCase{"no validator on the kept part", true, ETag, 206, "bytes 3000-7999/8000", "", "", Take::AskWhole},
        AnswerCase{"another date on the kept part", true, Date, 206, "bytes 3000-7999/8000", "\"v1\"", laterDate, Take::AskWhole},
        AnswerCase{"part from another byte", true, ETag, 206, "bytes 0-7999/8000", "\"v1\"", date, Take::AskWhole},
        AnswerCase{"part ends early", true, ETag, 206, "bytes 3000-6999/8000", "\"v1\"", date, Take::AskWhole},
        AnswerCase{"package of another size", true, ETag, 206, "bytes 3000-8999/9000", "\"v1\"", date, Take::AskWhole},
        AnswerCase{"unknown total", true, ETag, 206, "bytes 3000-7999/*", "\"v1\"", date, Take::AskWhole},
        AnswerCase{"no Content-Range", true, ETag, 206, "", "\"v1\"", date, Take::AskWhole},
        AnswerCase{"Content-Range in other units", true, ETag, 206, "items 3000-7999/8000", "\"v1\"", date, Take::AskWhole},
        AnswerCase{"Content-Range backwards", true, ETag, 206, "bytes 7999-3000/8000", "\"v1\"", date, Take::AskWhole},
        AnswerCase{"a part where the whole was asked for", false, ETag, 206, "bytes 0-99/8000", "\"v1\"", date, Take::Refuse},
        AnswerCase{"not a success", true, ETag, 416, "bytes */8000", "\"v1\"", date, Take::Refuse}),
    NamedRows());

TEST(ResumeRule, AnUnsatisfiableRangeAsksForTheWholePackageOnce)
{
    const ResumeRule::Plan continuing = ResumeRule::plan(packageUrl, kept(true, 3000, true, recordOf(packageUrl, 8000)));
    EXPECT_TRUE(ResumeRule::askWholeAfterFailure(continuing, 416));
    EXPECT_FALSE(ResumeRule::askWholeAfterFailure(continuing, 404));
    EXPECT_FALSE(ResumeRule::askWholeAfterFailure(continuing, 0)); // no answer at all
    EXPECT_FALSE(ResumeRule::askWholeAfterFailure(ResumeRule::whole(), 416));
}
} // namespace
