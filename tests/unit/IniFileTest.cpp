#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class IniFolder
{
public:
    IniFolder()
    {
        QDir().mkpath(QStringLiteral(ZAV_TEST_WORK_DIR));
        m_dir.emplace(QStringLiteral(ZAV_TEST_WORK_DIR "/ini-XXXXXX"));
    }
    QString path(const QString &name = QStringLiteral("settings.ini")) const { return m_dir->filePath(name); }

private:
    std::optional<QTemporaryDir> m_dir;
};
} // namespace

struct ReadCase
{
    const char *file; // nullptr: no file
    const char *section;
    const char *key;
    int expected;
};

class IniReadCases : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(IniReadCases, ReadsIntegerOrDefault)
{
    const ReadCase &c = GetParam();
    IniFolder folder;
    if (c.file)
        writeAll(folder.path(), c.file);
    const IniFile ini(folder.path());
    EXPECT_EQ(ini.readInteger(QString::fromUtf8(c.section), QString::fromUtf8(c.key), 0), c.expected)
        << (c.file ? c.file : "<no file>") << " [" << c.section << "] " << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniReadCases,
    ::testing::Values(ReadCase{"[windowstate]\nwidth=0x500\n", "windowstate", "width", 1280},
                      ReadCase{"[windowstate]\nwidth=0X1f\n", "windowstate", "width", 31},
                      ReadCase{"[windowstate]\nwidth=abc\n", "windowstate", "width", 0},
                      ReadCase{"[windowstate]\nwidth=12px\n", "windowstate", "width", 0},
                      ReadCase{"[windowstate]\nwidth=0x\n", "windowstate", "width", 0},
                      ReadCase{"[windowstate]\nwidth=\n", "windowstate", "width", 0},
                      ReadCase{"[windowstate]\nwidth=99999999999\n", "windowstate", "width", 0},
                      ReadCase{"[windowstate]\nwidth=-5\n", "windowstate", "width", -5},
                      ReadCase{"[windowstate]\r\n  width = 1024  \r\n", "windowstate", "width", 1024},
                      ReadCase{nullptr, "windowstate", "width", 0},
                      ReadCase{"[program]\nversion_major=1\n", "windowstate", "width", 0},
                      ReadCase{"[windowstate]\nheight=700\n", "windowstate", "width", 0},
                      ReadCase{"[PROGRAM]\nVersion_Major=3\n", "program", "version_major", 3},
                      ReadCase{"[program]\nversion_minor=7\n", "Program", "VERSION_MINOR", 7},
                      // A key of another section is not taken.
                      ReadCase{"[program]\n[windowstate]\nwidth=900\n", "program", "width", 0},
                      // The first section and the first entry of a name count.
                      ReadCase{"[w]\nx=1\nx=2\n[w]\nx=3\n", "w", "x", 1},
                      ReadCase{"; width=5\n[windowstate]\n;width=6\nwidth=7\n", "windowstate", "width", 7}));

TEST(IniFile, FirstWriteCreatesTheFileInLowerCase)
{
    IniFolder folder;
    IniFile ini(folder.path());
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("WindowState"), QStringLiteral("Width"), 1280));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("windowstate"), QStringLiteral("height"), -4));
    EXPECT_EQ(readAll(folder.path()), QByteArray("[windowstate]\nwidth=1280\nheight=-4\n"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("windowstate"), QStringLiteral("height"), 0), -4);
    EXPECT_TRUE(ini.error().isEmpty());
}

struct WriteCase
{
    const char *before;
    const char *section;
    const char *key;
    int value;
    const char *after;
};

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

INSTANTIATE_TEST_SUITE_P(
    Table, IniWriteCases,
    ::testing::Values(
        // Existing key: its line keeps its spelling and ending; comments and unknown entries stay.
        WriteCase{"; installed by setup\r\n[Program]\r\nVersion_Major=1\r\nchannel = beta\r\n\r\n[WindowState]\r\n"
                  "Width = 800\r\nheight=700\r\n",
                  "windowstate", "width", 1024,
                  "; installed by setup\r\n[Program]\r\nVersion_Major=1\r\nchannel = beta\r\n\r\n[WindowState]\r\n"
                  "Width =1024\r\nheight=700\r\n"},
        // New key: after the section's last entry, before the blank line and the next section.
        WriteCase{"[windowstate]\nwidth=800\n\n[other]\nx=1\n", "windowstate", "height", 600,
                  "[windowstate]\nwidth=800\nheight=600\n\n[other]\nx=1\n"},
        // New section at the end; a last line without its ending gets one first.
        WriteCase{"[program]\nversion_major=2", "windowstate", "width", 700,
                  "[program]\nversion_major=2\n\n[windowstate]\nwidth=700\n"},
        // Lines the format does not know, and non-ASCII bytes, are kept byte for byte.
        WriteCase{"garbage line\n[windowstate]\n\xd0\x96=1\n  [broken\nwidth=1\n", "windowstate", "width", 2,
                  "garbage line\n[windowstate]\n\xd0\x96=1\n  [broken\nwidth=2\n"}));

TEST(IniFile, WriteToAFolderThatCannotExistFailsWithItsPath)
{
    IniFolder folder;
    // The settings folder is a file: no write can succeed, not even for root.
    writeAll(folder.path(QStringLiteral("app")), "not a folder");
    const QString path = folder.path(QStringLiteral("app/settings.ini"));
    IniFile ini(path);
    EXPECT_FALSE(ini.writeInteger(QStringLiteral("windowstate"), QStringLiteral("width"), 800));
    EXPECT_EQ(ini.error(), QStringLiteral("Unable to write to ") + path);
    EXPECT_EQ(ini.readInteger(QStringLiteral("windowstate"), QStringLiteral("width"), 0), 0);
}

TEST(IniFile, WriteThatRunsOutOfSpaceLeavesTheOldFileWhole)
{
    IniFolder folder;
    const QByteArray before = "[program]\nversion_major=1\nversion_minor=2\n[windowstate]\nwidth=800\nheight=700\n";
    writeAll(folder.path(), before);

    // A file-size limit makes any write past 16 bytes fail, as a full disk would, for root too.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    IniFile ini(folder.path());
    const bool written = ini.writeInteger(QStringLiteral("windowstate"), QStringLiteral("width"), 1024);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ini.error(), QStringLiteral("Unable to write to ") + folder.path());
    EXPECT_EQ(readAll(folder.path()), before);
    // Nothing half-written is left beside it either.
    EXPECT_EQ(QDir(QFileInfo(folder.path()).path()).entryList(QDir::Files), QStringList{"settings.ini"});
}
