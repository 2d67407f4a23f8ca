/*
 * Runs one settings write for each row of an access table and checks both what the write reported
 * and what it left on disk. Root prepares the file and the folder, gives them to nobody and sets
 * their modes. The write then runs as nobody and hands its result back as a number, and root reads
 * the file again to compare its bytes.
 */
#include "AnotherUser.h"
#include "config/IniFile.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the settings file does when the user cannot read or write it. Root can do both with any file,
// so the file belongs to nobody and each write runs as nobody.
struct AccessCase
{
    const char *name;
    bool fileExists;
    mode_t fileMode;
    mode_t folderMode;
    bool written; // the new value is in the file afterwards
};

// The folder's mode counts as well as the file's: 0500 lets its owner list and enter it but not
// create anything in it, so the missing file cannot be made.
const AccessCase accessCases[] = {
    {"ReadableAndWritable", true, 0600, 0700, true},
    {"WriteOnly", true, 0200, 0700, false}, // unreadable: writing would throw its content away
    {"ReadOnly", true, 0400, 0700, false},
    {"MissingInAReadOnlyFolder", false, 0, 0500, false},
};

void PrintTo(const AccessCase &c, std::ostream *out)
{
    *out << c.name;
}

class IniFileAccessTest : public ::testing::TestWithParam<AccessCase>
{
protected:
    // The last row leaves the folder at 0500, from which an owner without root's rights could
    // delete nothing.
    void TearDown() override
    {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        QDir(folder).removeRecursively();
    }
    // Ends with a slash because the paths below are made by plain concatenation.
    QString folder = freshWorkFolder(QStringLiteral("inifile-access")) + "/";
};

TEST_P(IniFileAccessTest, AFileTheUserCannotWriteKeepsItsContentAndTheWriteReportsIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the file to another user";
    const AccessCase &c = GetParam();
    const QString path = folder + "settings.ini";
    const QByteArray before = "; the user's own notes\r\n[main]\r\nwidth=640\r\n";
    if (c.fileExists) {
        ASSERT_TRUE(writeFile(path, before));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), AnotherUser::nobody, AnotherUser::nobody), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.fileMode), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), AnotherUser::nobody, AnotherUser::nobody), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);

    enum : int { Written = 0, Refused = 1, WrongMessage = 2, NotReached = 3 };
    const int outcome = AnotherUser::runAsNobody([&] {
        // If nobody could not enter the folder, each write would fail and the refusing rows would
        // pass for the wrong reason.
        if (access(QFile::encodeName(folder).constData(), X_OK) != 0)
            return int(NotReached);
        IniFile settings(path);
        if (settings.writeInteger(QStringLiteral("main"), QStringLiteral("width"), 800))
            return int(Written);
        // The whole message has to match, path included; any other text gets a code of its own, so
        // the failure is not mistaken for a write that went through.
        return settings.error() == QStringLiteral("Unable to write to ") + path ? int(Refused) : int(WrongMessage);
    });
    ASSERT_NE(outcome, int(NotReached)) << "nobody cannot reach the test's folder";
    ASSERT_NE(outcome, int(WrongMessage));
    EXPECT_EQ(outcome, c.written ? int(Written) : int(Refused)) << "outcome " << outcome;

    if (c.written)
        EXPECT_EQ(readFile(path), QByteArray("; the user's own notes\r\n[main]\r\nwidth=800\r\n"));
    else if (c.fileExists)
        EXPECT_EQ(readFile(path), before) << "a file the user cannot write was replaced";
    else
        EXPECT_FALSE(QFile::exists(path));
    // The pattern asks for at least one character after "settings.ini", so the file itself does
    // not match but a neighbour such as "settings.ini.x" does.
    EXPECT_TRUE(QDir(folder).entryList({"settings.ini?*"}, QDir::AllEntries | QDir::Hidden).isEmpty())
        << "a half-written replacement was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileAccessTest, ::testing::ValuesIn(accessCases), NamedRows());

} // namespace
