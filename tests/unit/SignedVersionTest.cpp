#include "NamedRows.h"
#include "download/SignedVersion.h"

#include <gtest/gtest.h>

namespace {
using Verdict = SignedVersion::Verdict;

struct CommentCase
{
    const char *name;
    const char *trustedComment;
    const char *offered; // the manifest's "version"
    Verdict verdict;
    const char *signedVersion;
};

void PrintTo(const CommentCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignedVersionTable : public ::testing::TestWithParam<CommentCase>
{
};
} // namespace

TEST_P(SignedVersionTable, ReadsTheVersionTheSignatureVouchesFor)
{
    const CommentCase &c = GetParam();
    const SignedVersion::Result result = SignedVersion::check(c.trustedComment, QString::fromLatin1(c.offered));
    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_EQ(result.signedVersion, QString::fromLatin1(c.signedVersion));
    EXPECT_EQ(result.accepted(), c.verdict == Verdict::Matches || c.verdict == Verdict::Unnamed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignedVersionTable,
    ::testing::Values(
        CommentCase{"the word alone", "version:1.1", "1.1", Verdict::Matches, "1.1"},
        CommentCase{"as make-update writes it", "version:1.1 zav update 1.1", "1.1", Verdict::Matches, "1.1"},
        CommentCase{"after other words, tab separated", "nightly\tversion:12.40\tbuild", "12.40", Verdict::Matches,
                    "12.40"},
        CommentCase{"signed 1.0 offered as 1.1", "version:1.0 zav update 1.0", "1.1", Verdict::Differs, "1.0"},
        CommentCase{"compared as text, as the offer is", "version:1.5", "1.05", Verdict::Differs, "1.5"},
        CommentCase{"the word wins over the old form", "version:1.0 zav update 1.1", "1.1", Verdict::Differs, "1.0"},
        CommentCase{"old make-update comment, same version", "zav update 1.1", "1.1", Verdict::Matches, "1.1"},
        CommentCase{"old make-update comment, another version", "zav update 1.0", "1.1", Verdict::Differs, "1.0"},
        CommentCase{"minisign's own comment names nothing", "timestamp:1765900000\tfile:update.zip\thashed", "1.1",
                    Verdict::Unnamed, ""},
        CommentCase{"a publisher's own comment names nothing", "release 1.0", "1.1", Verdict::Unnamed, ""},
        CommentCase{"old form with more after it names nothing", "zav update 1.0 rebuilt", "1.1", Verdict::Unnamed,
                    ""},
        CommentCase{"empty comment", "", "1.1", Verdict::Unnamed, ""},
        CommentCase{"letter case counts", "Version:1.0", "1.1", Verdict::Unnamed, ""},
        CommentCase{"two words, even the same", "version:1.1 version:1.1", "1.1", Verdict::Malformed, "1.1"},
        CommentCase{"two words that disagree", "version:1.1 version:1.0", "1.1", Verdict::Malformed, "1.0"},
        CommentCase{"leading zero", "version:1.01", "1.01", Verdict::Malformed, "1.01"},
        CommentCase{"no version after the colon", "version: 1.1", "1.1", Verdict::Malformed, ""},
        CommentCase{"three parts", "version:1.1.0", "1.1.0", Verdict::Malformed, "1.1.0"},
        CommentCase{"trailing text", "version:1.1,", "1.1", Verdict::Malformed, "1.1,"}),
    NamedRows());

TEST(SignedVersion, TheWordMakeUpdateWritesReadsBack)
{
    const QByteArray comment = (SignedVersion::word("3.14") + " weekly").toLatin1();
    EXPECT_EQ(comment, "version:3.14 weekly");
    EXPECT_EQ(SignedVersion::check(comment, "3.14").verdict, Verdict::Matches);
}
