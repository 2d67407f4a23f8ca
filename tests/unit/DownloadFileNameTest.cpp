// The name a downloaded file gets from what a server or a link suggests: it stays inside the download
// folder, visible, readable, never empty and never too long; a taken name is numbered, never replaced.
#include "NamedRows.h"
#include "download/DownloadFileName.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char *name;
    QString suggested;
    QString expected;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadFileNameTable : public ::testing::TestWithParam<NameCase>
{
};

// The exact name is compared first; the other checks are rules that hold for whatever was
// suggested, so a new row is held to them too.
TEST_P(DownloadFileNameTable, SuggestionBecomesASafeName)
{
    const NameCase &c = GetParam();
    const QString name = DownloadFileName::safe(c.suggested);
    EXPECT_EQ(name, c.expected);
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
    // The limit counts UTF-8 bytes, not QString's UTF-16 units: 125 Cyrillic letters and ".txt"
    // are 129 units but 254 bytes.
    EXPECT_LE(name.toUtf8().size(), DownloadFileName::maxNameBytes);
}

const QString longLatin = QString(300, QLatin1Char('a')) + QStringLiteral(".pdf");
const QString longCyrillic = QString(200, QChar(0x044F)) + QStringLiteral(".txt");   // "я", 2 bytes each
const QString pageEmoji = QString::fromUtf8("\xF0\x9F\x93\x84");                        // 4 bytes, a surrogate pair
// 100 emoji are 400 bytes and 200 UTF-16 units. Shortening has to drop whole pairs, as half a pair
// is no valid character.
const QString longEmoji = pageEmoji.repeated(100) + QStringLiteral(".pdf");

// Slashes and backslashes become "_" and leading dots go, so "../../etc/passwd" ends as
// "_.._etc_passwd". Control characters are dropped without a substitute, but the printable "[31m"
// after the escape character stays. Shortening keeps the extension: 251 letters and ".pdf" make
// 255 bytes, and 62 emoji of 4 bytes with ".pdf" make 252, where one more would make 256.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFileNameTable,
    ::testing::Values(
        NameCase{"plain name", "report.pdf", "report.pdf"},
        NameCase{"Cyrillic kept", QString::fromUtf8("Отчёт за май.xlsx"), QString::fromUtf8("Отчёт за май.xlsx")},
        NameCase{"emoji kept", pageEmoji + QStringLiteral(" doc.pdf"), pageEmoji + QStringLiteral(" doc.pdf")},
        NameCase{"climbing path", "../../etc/passwd", "_.._etc_passwd"},
        NameCase{"absolute path", "/etc/cron.d/job", "_etc_cron.d_job"},
        NameCase{"backslash path", "C:\\Users\\a.txt", "C:_Users_a.txt"},
        NameCase{"hidden file", ".bashrc", "bashrc"},
        NameCase{"dots and blanks before", " . .profile", "profile"},
        NameCase{"parent folder", "..", "download"},
        NameCase{"only dots", "...", "download"},
        NameCase{"empty", "", "download"},
        NameCase{"blanks", "   ", "download"},
        NameCase{"control characters", "line\nbreak\t\x1b[31m.txt", "linebreak[31m.txt"},
        NameCase{"direction override disguising the extension", QString::fromUtf8("invoice\u202Efdp.exe"),
                 "invoicefdp.exe"},
        NameCase{"trailing dots and blanks", "name.txt. . ", "name.txt"},
        NameCase{"too long, extension kept", longLatin, QString(251, QLatin1Char('a')) + ".pdf"},
        NameCase{"too long in two-byte letters", longCyrillic, QString(125, QChar(0x044F)) + ".txt"},
        NameCase{"too long in four-byte letters, no half letter", longEmoji, pageEmoji.repeated(62) + ".pdf"}),
    NamedRows());

struct NumberCase
{
    const char *name;
    // A name already in the form that safe() gives; numbered() only has to add the number and keep
    // the length limit.
    QString safeName;
    // 0 stands for the first try and leaves the name unchanged.
    int number;
    QString expected;
};

void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadFileNumberTable : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(DownloadFileNumberTable, NumberGoesBeforeTheExtension)
{
    const NumberCase &c = GetParam();
    const QString name = DownloadFileName::numbered(c.safeName, c.number);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.toUtf8().size(), DownloadFileName::maxNameBytes);
}

// The number goes before the last dot's tail, if that tail counts as an extension. An empty tail
// ("a.") or one of 25 characters ("0-release-candidate-build") does not, so the number goes at the
// end. In the last row " (12)" takes 5 bytes and ".pdf" 4, which leaves 246 of 255 for the
// letters.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFileNumberTable,
    ::testing::Values(NumberCase{"no number", "report.pdf", 0, "report.pdf"},
                      NumberCase{"first", "report.pdf", 1, "report (1).pdf"},
                      NumberCase{"two extensions", "archive.tar.gz", 2, "archive.tar (2).gz"},
                      NumberCase{"no extension", "README", 3, "README (3)"},
                      NumberCase{"dot at the end is no extension", "a.", 1, "a. (1)"},
                      NumberCase{"long tail is no extension", "v1.0-release-candidate-build", 1,
                                 "v1.0-release-candidate-build (1)"},
                      NumberCase{"full length name shortened before the number",
                                 QString(251, QLatin1Char('a')) + ".pdf", 12,
                                 QString(246, QLatin1Char('a')) + " (12).pdf"}),
    NamedRows());

TEST(DownloadFileName, FirstFreeNameSkipsEveryTakenOne)
{
    // The gap at 2 matters: a search that went one past the highest taken number would give "a
    // (4).txt".
    const QSet<QString> taken{"a.txt", "a (1).txt", "a (3).txt"};
    QStringList asked;
    // The callback answers whether a name is taken. It also records each question, which shows
    // that names are tried in order and that the search ends at the first free one.
    const QString free = DownloadFileName::firstFree("a.txt", [&](const QString &name) {
        asked << name;
        return taken.contains(name);
    });
    EXPECT_EQ(free, "a (2).txt");
    EXPECT_EQ(asked, (QStringList{"a.txt", "a (1).txt", "a (2).txt"}));
    // A folder where every number is taken gives no name rather than one to overwrite.
    EXPECT_EQ(DownloadFileName::firstFree("a.txt", [](const QString &) { return true; }), QString());
}

} // namespace
