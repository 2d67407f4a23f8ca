/*
 * Checks the text form of a PartialRecord and the choice of which server answers get one. toText()
 * and fromText() must be exact opposites, and fromText() must refuse a text that departs from the
 * format in the least, giving an empty optional. forAnswer() builds a record only from an answer
 * with a usable size and a validator, either an ETag or a modification date. What it builds must
 * survive the same round trip through text.
 */
#include "NamedRows.h"
#include "download/PartialRecord.h"

#include <gtest/gtest.h>

namespace {
// The values hold blanks, colons, quotes and a query, so a reader that split a line at more than
// the first blank would lose part of them.
TEST(PartialRecord, ReadsBackWhatItWrote)
{
    for (const auto kind : {PartialRecord::ValidatorKind::ETag, PartialRecord::ValidatorKind::LastModified}) {
        PartialRecord record;
        record.url = "http://updates.example:8080/pkg/update.zip?v=1.2";
        record.totalBytes = 530213695;
        record.validatorKind = kind;
        // The quotes belong to the ETag's value and must come back with it.
        record.validator = kind == PartialRecord::ValidatorKind::ETag ? "\"6570a1b2-1f9a3c3f\""
                                                                      : "Tue, 15 Dec 2026 10:00:00 GMT";
        const auto read = PartialRecord::fromText(record.toText());
        // Stops the test here if nothing was read, since the next line dereferences the result.
        ASSERT_TRUE(read.has_value()) << record.toText().toStdString();
        EXPECT_EQ(*read, record);
    }
}

struct DamagedCase
{
    const char *name;
    const char *text;
};

// Prints the label, as the text itself may hold line breaks or bytes that are not text.
void PrintTo(const DamagedCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedRecords : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(DamagedRecords, AreNotRecords)
{
    EXPECT_FALSE(PartialRecord::fromText(GetParam().text).has_value()) << GetParam().text;
}

// A good record is four lines, each with its line feed: header, url, size, validator. Most rows
// break one thing in it. A missing final line feed counts as damage because a cut inside the last
// line could otherwise pass for a shorter validator. The size must be a plain positive number:
// "08000" is refused although it would parse, and 99999999999999999999 is above the signed 64-bit
// limit of about 9.2 × 10^18.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedRecords,
    ::testing::Values(
        DamagedCase{"empty", ""}, DamagedCase{"one empty line", "\n"},
        DamagedCase{"header alone", "zav-partial-package 1\n"},
        // cut short: the last line is gone, or its end
        DamagedCase{"validator line gone", "zav-partial-package 1\nurl http://u/update.zip\nsize 8000\n"},
        DamagedCase{"last line end gone", "zav-partial-package 1\nurl http://u/update.zip\nsize 8000\netag \"v1\""},
        DamagedCase{"another format version",
                    "zav-partial-package 2\nurl http://u/update.zip\nsize 8000\netag \"v1\"\n"},
        DamagedCase{"empty address", "zav-partial-package 1\nurl \nsize 8000\netag \"v1\"\n"},
        DamagedCase{"size zero", "zav-partial-package 1\nurl http://u/update.zip\nsize 0\netag \"v1\"\n"},
        DamagedCase{"negative size", "zav-partial-package 1\nurl http://u/update.zip\nsize -5\netag \"v1\"\n"},
        DamagedCase{"size with a unit", "zav-partial-package 1\nurl http://u/update.zip\nsize 8k\netag \"v1\"\n"},
        DamagedCase{"size with a leading zero",
                    "zav-partial-package 1\nurl http://u/update.zip\nsize 08000\netag \"v1\"\n"},
        DamagedCase{"size beyond 64 bits",
                    "zav-partial-package 1\nurl http://u/update.zip\nsize 99999999999999999999\netag \"v1\"\n"},
        DamagedCase{"empty ETag", "zav-partial-package 1\nurl http://u/update.zip\nsize 8000\netag \n"},
        DamagedCase{"weak ETag", "zav-partial-package 1\nurl http://u/update.zip\nsize 8000\netag W/\"v1\"\n"},
        DamagedCase{"unknown validator", "zav-partial-package 1\nurl http://u/update.zip\nsize 8000\ncrc 1234\n"},
        DamagedCase{"lines out of order", "zav-partial-package 1\nsize 8000\nurl http://u/update.zip\netag \"v1\"\n"},
        DamagedCase{"extra line", "zav-partial-package 1\nurl http://u/update.zip\nsize 8000\netag \"v1\"\nextra 1\n"},
        DamagedCase{"CRLF ending", "zav-partial-package 1\nurl http://u/update.zip\nsize 8000\netag \"v1\"\r\n"},
        DamagedCase{"binary", "\xff\xfe binary\n"}),
    NamedRows());

// The headers of an answer as raw bytes, where empty stands for a header that was not sent.
struct AnswerCase
{
    const char *name;
    QByteArray contentLength;
    QByteArray etag;
    QByteArray lastModified;
    bool recorded;
    // Counts only when a record is expected; rows for refused answers leave it at the default.
    PartialRecord::ValidatorKind kind = PartialRecord::ValidatorKind::ETag;
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordsForAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(RecordsForAnswers, OnlyASizedAndValidatedAnswerCanBeContinued)
{
    const AnswerCase &c = GetParam();
    const auto record = PartialRecord::forAnswer("http://u/update.zip", c.contentLength, c.etag, c.lastModified);
    ASSERT_EQ(record.has_value(), c.recorded);
    // A refused answer has no record, so the checks below would dereference an empty optional.
    if (!c.recorded)
        return;
    EXPECT_EQ(record->totalBytes, c.contentLength.toLongLong());
    EXPECT_EQ(record->validatorKind, c.kind);
    EXPECT_EQ(record->validator, c.kind == PartialRecord::ValidatorKind::ETag ? c.etag : c.lastModified);
    // Compares two optionals; the record is known to exist here, so a failed read cannot pass as
    // equal.
    EXPECT_EQ(PartialRecord::fromText(record->toText()), record);
}

const QByteArray date = "Tue, 15 Dec 2026 10:00:00 GMT";

// A strong ETag wins over the date. A weak one does not promise identical bytes, so the date is
// used instead, and without a date there is no record. An ETag with a line break must be refused:
// written out, "v1" followed by "size 1" would add a line of its own to the record.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordsForAnswers,
    ::testing::Values(AnswerCase{"size and ETag", "8000", "\"v1\"", date, true},
                      AnswerCase{"size and date only", "8000", "", date, true, PartialRecord::ValidatorKind::LastModified},
                      AnswerCase{"weak ETag, date", "8000", "W/\"v1\"", date, true,
                                 PartialRecord::ValidatorKind::LastModified},
                      AnswerCase{"weak ETag alone", "8000", "W/\"v1\"", "", false},
                      AnswerCase{"no validator", "8000", "", "", false},
                      AnswerCase{"no size", "", "\"v1\"", date, false},
                      AnswerCase{"size not a number", "lots", "\"v1\"", date, false},
                      AnswerCase{"empty package", "0", "\"v1\"", date, false},
                      AnswerCase{"ETag with a line break", "8000", "\"v1\"\nsize 1", "", false}),
    NamedRows());
} // namespace
