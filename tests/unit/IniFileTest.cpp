/*
 * Checks IniFile on small files: integers read with a default, single entries written in place,
 * and one section carried from one file's bytes into another's. Tables of files hold the rules,
 * and the tests outside them cover the first write and two kinds of failed write. Results are
 * compared byte for byte, so a changed line end or a lost comment fails a test as surely as a
 * wrong number. Each test that touches the disk works in a temporary folder of its own.
 */
#include "config/IniFile.h"
#include "NamedRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {
// The marker text lets a comparison tell a missing file from an empty one, which would read as no
// bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// A failed ASSERT_TRUE leaves only this function, which must return void for it; the calling test
// goes on. The file is closed, and so flushed, on return, before the caller opens the same path.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Owns one test's folder: QTemporaryDir deletes it with its contents when this object goes out of
// scope.
class IniFolder
{
public:
    IniFolder()
    {
        // QTemporaryDir makes only the last folder of its path, so the parent has to exist first.
        // This is also why m_dir is optional: a plain member would be built before this body runs.
        QDir().mkpath(QStringLiteral(ZAV_TEST_WORK_DIR));
        // Qt replaces the six X with characters that make the name unique.
        m_dir.emplace(QStringLiteral(ZAV_TEST_WORK_DIR "/ini-XXXXXX"));
    }
    // Only joins the names; no file exists at the path until a test or IniFile writes one.
    QString path(const QString &name = QStringLiteral("settings.ini")) const { return m_dir->filePath(name); }

private:
    std::optional<QTemporaryDir> m_dir;
};
} // namespace

struct ReadCase
{
    const char *name;
    const char *file; // nullptr: no file
    const char *section;
    const char *key;
    int expected;
};

// GoogleTest finds this through the argument's type and prints the row's name on a failure, not
// the struct's raw bytes.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniReadCases : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(IniReadCases, ReadsIntegerOrDefault)
{
    const ReadCase &c = GetParam();
    IniFolder folder;
    // With a null file nothing is written, and IniFile gets a path where no file exists.
    if (c.file)
        writeAll(folder.path(), c.file);
    const IniFile ini(folder.path());
    // The default asked for is 0, so a row that expects 0 says that the value was refused or not
    // found.
    EXPECT_EQ(ini.readInteger(QString::fromUtf8(c.section), QString::fromUtf8(c.key), 0), c.expected)
        << (c.file ? c.file : "<no file>") << " [" << c.section << "] " << c.key;
}

// The whole value must be a number: 0x500 gives 5 * 256 = 1280, but 12px gives the default and not
// 12. 99999999999 is above 2147483647, the largest 32-bit int, and gives the default too, not a
// wrapped or cut value. Two pairs of quotes leave "2" still quoted, which is no number. Names
// match in any case, whether the file or the caller uses capitals. A CR also ends a section's
// line, so x=8 after it belongs to [w] and program has no x.
INSTANTIATE_TEST_SUITE_P(
    Table, IniReadCases,
    ::testing::Values(
        ReadCase{"hex value", "[windowstate]\nwidth=0x500\n", "windowstate", "width", 1280},
        ReadCase{"hex with a capital X", "[windowstate]\nwidth=0X1f\n", "windowstate", "width", 31},
        ReadCase{"letters", "[windowstate]\nwidth=abc\n", "windowstate", "width", 0},
        ReadCase{"number with a unit", "[windowstate]\nwidth=12px\n", "windowstate", "width", 0},
        ReadCase{"hex prefix alone", "[windowstate]\nwidth=0x\n", "windowstate", "width", 0},
        ReadCase{"empty value", "[windowstate]\nwidth=\n", "windowstate", "width", 0},
        ReadCase{"beyond int", "[windowstate]\nwidth=99999999999\n", "windowstate", "width", 0},
        ReadCase{"negative value", "[windowstate]\nwidth=-5\n", "windowstate", "width", -5},
        ReadCase{"CRLF and spaces around", "[windowstate]\r\n  width = 1024  \r\n", "windowstate", "width", 1024},
        ReadCase{"no file", nullptr, "windowstate", "width", 0},
        ReadCase{"section missing", "[program]\nversion_major=1\n", "windowstate", "width", 0},
        ReadCase{"key missing", "[windowstate]\nheight=700\n", "windowstate", "width", 0},
        ReadCase{"file in other case", "[PROGRAM]\nVersion_Major=3\n", "program", "version_major", 3},
        ReadCase{"asked in other case", "[program]\nversion_minor=7\n", "Program", "VERSION_MINOR", 7},
        ReadCase{"key of another section", "[program]\n[windowstate]\nwidth=900\n", "program", "width", 0},
        // The first section and the first entry of a name count.
        ReadCase{"repeated section and key", "[w]\nx=1\nx=2\n[w]\nx=3\n", "w", "x", 1},
        ReadCase{"commented entries", "; width=5\n[windowstate]\n;width=6\nwidth=7\n", "windowstate", "width", 7},
        // One pair of double quotes around the value is dropped, blanks outside them first.
        ReadCase{"quoted value", "[program]\nversion_major=\"2\"\n", "program", "version_major", 2},
        ReadCase{"quoted hex with blanks", "[windowstate]\nwidth = \"0x500\"  \n", "windowstate", "width", 1280},
        ReadCase{"opening quote only", "[windowstate]\nwidth=\"2\n", "windowstate", "width", 0},
        ReadCase{"closing quote only", "[windowstate]\nwidth=2\"\n", "windowstate", "width", 0},
        ReadCase{"two pairs of quotes", "[windowstate]\nwidth=\"\"2\"\"\n", "windowstate", "width", 0},
        ReadCase{"quotes around nothing", "[windowstate]\nwidth=\"\"\n", "windowstate", "width", 0},
        ReadCase{"one quote", "[windowstate]\nwidth=\"\n", "windowstate", "width", 0},
        ReadCase{"quote inside", "[windowstate]\nwidth=1\"2\n", "windowstate", "width", 0},
        // Lines end at CR, LF or CR LF.
        ReadCase{"CR line ends", "[program]\rversion_major=4\rversion_minor=5\r", "program", "version_minor", 5},
        ReadCase{"CR line ends, last line unended", "[program]\rversion_minor=6", "program", "version_minor", 6},
        ReadCase{"mixed line ends", "[w]\r\nx=1\ry=2\nz=3\r\n", "w", "y", 2},
        ReadCase{"CR ends a section line", "[program]\r[w]\rx=8\r", "program", "x", 0},
        ReadCase{"blank lines of CRs", "[w]\r\r\r\nx=9\r\r", "w", "x", 9}),
    NamedRows());

// The folder starts empty, so the first write has to make the file. The second names the section
// in another case and must find it: height goes below width, with no second header.
TEST(IniFile, FirstWriteCreatesTheFileInLowerCase)
{
    IniFolder folder;
    IniFile ini(folder.path());
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("WindowState"), QStringLiteral("Width"), 1280));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("windowstate"), QStringLiteral("height"), -4));
    EXPECT_EQ(readAll(folder.path()), QByteArray("[windowstate]\nwidth=1280\nheight=-4\n"));
    // The object that wrote also answers here, so contents it had kept from before the write would
    // not do.
    EXPECT_EQ(ini.readInteger(QStringLiteral("windowstate"), QStringLiteral("height"), 0), -4);
    EXPECT_TRUE(ini.error().isEmpty());
}

// Both before and after are whole files, so a row also states which bytes must not move.
struct WriteCase
{
    const char *name;
    const char *before;
    const char *section;
    const char *key;
    int value;
    const char *after;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniWriteCases : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(IniWriteCases, ChangesOnlyTheEntryItWrites)
{
    const WriteCase &c = GetParam();
    IniFolder folder;
    writeAll(folder.path(), c.before);
    IniFile ini(folder.path());
    ASSERT_TRUE(ini.writeInteger(QString::fromUtf8(c.section), QString::fromUtf8(c.key), c.value));
    EXPECT_EQ(readAll(folder.path()), QByteArray(c.after));
}

// For an existing key, the text up to the equals sign stays and the value after it goes, blanks
// included: "Width = 800" becomes "Width =1024". A new section is set off by an empty line, which
// is why two line breaks follow version_major=2. A last line without an ending stays so unless
// something is added after it, as height=700 shows. The line "[broken" has no closing bracket and
// opens no section, so the width below it still belongs to windowstate.
INSTANTIATE_TEST_SUITE_P(
    Table, IniWriteCases,
    ::testing::Values(
        // Existing key: its line keeps its spelling and ending; comments and unknown entries stay.
        WriteCase{"existing key",
                  "; installed by setup\r\n[Program]\r\nVersion_Major=1\r\nchannel = beta\r\n\r\n[WindowState]\r\n"
                  "Width = 800\r\nheight=700\r\n",
                  "windowstate", "width", 1024,
                  "; installed by setup\r\n[Program]\r\nVersion_Major=1\r\nchannel = beta\r\n\r\n[WindowState]\r\n"
                  "Width =1024\r\nheight=700\r\n"},
        // New key: after the section's last entry, before the blank line and the next section.
        WriteCase{"new key", "[windowstate]\nwidth=800\n\n[other]\nx=1\n", "windowstate", "height", 600,
                  "[windowstate]\nwidth=800\nheight=600\n\n[other]\nx=1\n"},
        // New section at the end; a last line without its ending gets one first.
        WriteCase{"new section after an unended line", "[program]\nversion_major=2", "windowstate", "width", 700,
                  "[program]\nversion_major=2\n\n[windowstate]\nwidth=700\n"},
        // Lines the format does not know, and non-ASCII bytes, are kept byte for byte.
        // A file of CR line ends gets CR line ends for its new lines.
        WriteCase{"new key in a CR file", "[windowstate]\rwidth=800\r[other]\rx=1\r", "windowstate", "height", 600,
                  "[windowstate]\rwidth=800\rheight=600\r[other]\rx=1\r"},
        WriteCase{"existing key in a CR file", "[windowstate]\rwidth=800\rheight=700", "windowstate", "width", 1024,
                  "[windowstate]\rwidth=1024\rheight=700"},
        // A quoted value is replaced whole, quotes and all.
        WriteCase{"quoted value", "[program]\r\nversion_major=\"2\"\r\n", "program", "version_major", 3,
                  "[program]\r\nversion_major=3\r\n"},
        WriteCase{"unknown lines and other bytes", "garbage line\n[windowstate]\n\xd0\x96=1\n  [broken\nwidth=1\n",
                  "windowstate", "width", 2, "garbage line\n[windowstate]\n\xd0\x96=1\n  [broken\nwidth=2\n"}),
    NamedRows());

TEST(IniFile, WriteToAFolderThatCannotExistFailsWithItsPath)
{
    IniFolder folder;
    // The settings folder is a file: no write can succeed, not even for root.
    writeAll(folder.path(QStringLiteral("app")), "not a folder");
    const QString path = folder.path(QStringLiteral("app/settings.ini"));
    IniFile ini(path);
    EXPECT_FALSE(ini.writeInteger(QStringLiteral("windowstate"), QStringLiteral("width"), 800));
    EXPECT_EQ(ini.error(), QStringLiteral("Unable to write to ") + path);
    // A failed write must leave no trace in the object either: the answer is the default 0, not
    // the 800 it was given.
    EXPECT_EQ(ini.readInteger(QStringLiteral("windowstate"), QStringLiteral("width"), 0), 0);
}

// Lowers the process's file-size limit around a single write, then checks that the failure is
// reported and that the folder looks as it did before.
TEST(IniFile, WriteThatRunsOutOfSpaceLeavesTheOldFileWhole)
{
    IniFolder folder;
    // Longer than 16 bytes, so the limit stops a write over the old file as well as one to a new
    // file beside it.
    const QByteArray before = "[program]\nversion_major=1\nversion_minor=2\n[windowstate]\nwidth=800\nheight=700\n";
    writeAll(folder.path(), before);

    // A file-size limit makes any write past 16 bytes fail, as a full disk would, for root too.
    struct rlimit saved;
    // The limit holds for the whole process, so the old one is kept to be put back; otherwise
    // later tests could not write their files.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that IniFile can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit goes down. A lowered hard limit could not be raised again without
    // privileges, and restoring the saved one would fail.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    IniFile ini(folder.path());
    // The result is kept for later and not checked here, because a failing check prints, and
    // output sent to a file would meet the same limit.
    const bool written = ini.writeInteger(QStringLiteral("windowstate"), QStringLiteral("width"), 1024);
    // The limit goes back before the signal's handler; the other way round, a write in between
    // could still end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ini.error(), QStringLiteral("Unable to write to ") + folder.path());
    EXPECT_EQ(readAll(folder.path()), before);
    // Nothing half-written is left beside it either.
    EXPECT_EQ(QDir(QFileInfo(folder.path()).path()).entryList(QDir::Files), QStringList{"settings.ini"});
}

// An update's settings.ini brings its version section; the user's own lines stay as they are.
struct SectionCase
{
    const char *name;
    QByteArray installed;
    QByteArray packaged;
    QByteArray merged;
};

void PrintTo(const SectionCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniSectionCases : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P(IniSectionCases, TakeOnlyThatSectionFromThePackage)
{
    const SectionCase &c = GetParam();
    // Works on bytes alone: no file is read or written, and no IniFile object is needed.
    EXPECT_EQ(IniFile::withSectionOf(c.installed, c.packaged, QStringLiteral("program")), c.merged);
}

// In the first row the new section takes the place of the old one between [a] and [b], though the
// package has it first. The later [Program] matches in another case and goes, and the package's
// x=9 is ignored. With no such section installed, it is added at the end, after x=1 has got its
// line break. Unlike a new section made by writeInteger(), it gets no empty line before it.
INSTANTIATE_TEST_SUITE_P(
    Table, IniSectionCases,
    ::testing::Values(
        SectionCase{"in place of the installed one, later ones dropped",
                    "[a]\nx=1\n[program]\nversion_major=1\n[b]\ny=2\n[Program]\nold=1\n",
                    "[program]\nversion_major=2\n[a]\nx=9\n", "[a]\nx=1\n[program]\nversion_major=2\n[b]\ny=2\n"},
        SectionCase{"the last line without its line break runs into nothing", "[a]\nx=1", "[program]\nv=2",
                    "[a]\nx=1\n[program]\nv=2\n"},
        SectionCase{"line ends of either system kept", "[a]\r\nx=1\r\n[program]\r\nv=1\r\n", "[program]\r\nv=2\r\n",
                    "[a]\r\nx=1\r\n[program]\r\nv=2\r\n"},
        SectionCase{"a package without it leaves the file as it was", "[program]\nv=1\n", "[a]\nx=2\n", "[program]\nv=1\n"}),
    NamedRows());
