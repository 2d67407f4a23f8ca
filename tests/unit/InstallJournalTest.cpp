// The install's journal read from small program folders, well-formed and not: every mark as the
// install script itself reads it.
#include "install/InstallJournal.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace {
using Files = std::vector<std::pair<const char *, const char *>>; // path in the folder, content

// The defaults are the answers for an empty folder, so a row states only what its files change.
struct Expected
{
    bool hasBackup = false;
    bool onTrial = false;
    // 0 means no trial as well as a trial whose deadline can't be read; onTrial tells the two
    // apart.
    long long deadline = 0;
    const char *version = "";
    bool closedEarly = false;
    const char *failedVersion = "";
    bool hasPackage = false;
};

struct FolderCase
{
    const char *name;
    Files files;
    Expected expected;
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

class JournalFolders : public ::testing::TestWithParam<FolderCase>
{
};

// The same number that the trial marks below hold as text, so a deadline read in full equals it.
constexpr long long deadline = 1893456000;

// The trial mark lies inside the backup folder, so a trial always comes with a backup.
Expected trialOf(long long readDeadline, const char *version)
{
    Expected e;
    e.hasBackup = true;
    e.onTrial = true;
    e.deadline = readDeadline;
    e.version = version;
    return e;
}

// The backup folder is there, but holds no trial mark that counts.
Expected backupOnly()
{
    Expected e;
    e.hasBackup = true;
    return e;
}

// The failed record lies beside the backup folder and not in it, so hasBackup stays false.
Expected failed(const char *version)
{
    Expected e;
    e.failedVersion = version;
    return e;
}
} // namespace

TEST_P(JournalFolders, ReadsEachMarkAsTheInstallScriptDoes)
{
    // The rows' paths are joined on as plain text, so the folder has to end in a slash.
    const QString folder = freshWorkFolder("install-journal") + "/";
    // Relies on writeFile() to make the folders on the way, such as .update-backup.
    for (const auto &[path, content] : GetParam().files)
        ASSERT_TRUE(writeFile(folder + path, content));
    const InstallJournal journal(folder);
    const Expected &e = GetParam().expected;
    EXPECT_EQ(journal.hasBackup(), e.hasBackup);
    EXPECT_EQ(journal.isOnTrial(), e.onTrial);
    EXPECT_EQ(journal.trial().deadline, e.deadline);
    EXPECT_EQ(journal.trial().version, QString::fromUtf8(e.version));
    EXPECT_EQ(journal.closedEarly(), e.closedEarly);
    EXPECT_EQ(journal.failedVersion(), QString::fromUtf8(e.failedVersion));
    EXPECT_EQ(journal.hasPackage(), e.hasPackage);
}

// A trial mark is a line with a deadline and a version, and each is judged by itself: "soon 1.2"
// loses the deadline, read as 0, but keeps version 1.2. The deadline must be digits to its end, so
// 1893456000x gives 0 and not the digits before the x; a negative number, or one too large for
// long long, gives 0 as well. An empty mark still means a trial, but a folder of that name does
// not. An empty failed record reads like no record at all.
INSTANTIATE_TEST_SUITE_P(
    Table, JournalFolders,
    ::testing::Values(
        FolderCase{"nothing left", {}, {}},
        FolderCase{"an install underway", {{".update-backup/underway", ""}}, backupOnly()},
        FolderCase{"an install complete but not cleared", {{".update-backup/installed", ""}}, backupOnly()},
        FolderCase{"a trial", {{".update-backup/trial", "1893456000 1.2\n"}}, trialOf(deadline, "1.2")},
        FolderCase{"a trial beside underway",
                   {{".update-backup/underway", ""}, {".update-backup/trial", "1893456000 1.2\n"}},
                   trialOf(deadline, "1.2")},
        FolderCase{"a trial closed early",
                   {{".update-backup/trial", "1893456000 1.2\n"}, {".update-backup/closed-early", ""}},
                   [] {
                       Expected e = trialOf(deadline, "1.2");
                       // The early close adds to the trial and doesn't end it: onTrial, deadline
                       // and version are still read as before.
                       e.closedEarly = true;
                       return e;
                   }()},
        FolderCase{"a trial mark without its line break", {{".update-backup/trial", "1893456000 1.2"}},
                   trialOf(deadline, "1.2")},
        FolderCase{"spaces around both words", {{".update-backup/trial", "  1893456000   1.2  \n"}},
                   trialOf(deadline, "1.2")},
        FolderCase{"only the first line counts", {{".update-backup/trial", "1893456000 1.2\n1 1.3\n"}},
                   trialOf(deadline, "1.2")},
        FolderCase{"a deadline without a version", {{".update-backup/trial", "1893456000\n"}}, trialOf(deadline, "")},
        FolderCase{"an empty trial mark", {{".update-backup/trial", ""}}, trialOf(0, "")},
        FolderCase{"a deadline in words", {{".update-backup/trial", "soon 1.2\n"}}, trialOf(0, "1.2")},
        FolderCase{"a negative deadline", {{".update-backup/trial", "-60 1.2\n"}}, trialOf(0, "1.2")},
        FolderCase{"digits then letters", {{".update-backup/trial", "1893456000x 1.2\n"}}, trialOf(0, "1.2")},
        FolderCase{"a deadline beyond any clock", {{".update-backup/trial", "99999999999999999999 1.2\n"}},
                   trialOf(0, "1.2")},
        // The script splits at spaces only: a tab makes one word, which is no number.
        FolderCase{"a tab between the words", {{".update-backup/trial", "1893456000\t1.2\n"}}, trialOf(0, "")},
        FolderCase{"a folder named as the trial mark", {{".update-backup/trial/x", ""}}, backupOnly()},
        FolderCase{"a version remembered as failed", {{".update-failed", "1.2\n"}}, failed("1.2")},
        FolderCase{"a failed version with spaces and a second line", {{".update-failed", "  1.2 \n1.3\n"}},
                   failed("1.2")},
        FolderCase{"a failed version without its line break", {{".update-failed", "1.2"}}, failed("1.2")},
        FolderCase{"an empty failed record", {{".update-failed", ""}}, failed("")},
        FolderCase{"the package", {{"update.zip", "zip"}}, [] {
                       Expected e;
                       // The package lies in the program folder itself and implies neither a
                       // backup nor a trial.
                       e.hasPackage = true;
                       return e;
                   }()}),
    NamedRows());

TEST(InstallJournal, TheEarlyCloseMarkGoesBesideTheTrialAndNowhereElse)
{
    const QString folder = freshWorkFolder("install-journal") + "/";
    // One journal serves the whole test and is made while the folder is empty, so its answers must
    // come from the disk at each call and not from what was there at the start.
    const InstallJournal journal(folder);
    QString error;
    // Without the backup folder there is no trial left to mark, and none is made for the mark.
    EXPECT_FALSE(journal.markClosedEarly(&error));
    // The error has to name the full path of the mark that could not be made.
    EXPECT_TRUE(error.contains(folder + ".update-backup/closed-early")) << error.toStdString();
    // A folder made just to hold the mark could pass for the backup of an install that never took
    // place.
    EXPECT_FALSE(QFileInfo::exists(folder + ".update-backup"));

    ASSERT_TRUE(writeFile(folder + ".update-backup/trial", "1893456000 1.2\n"));
    // The error text is optional; this call leaves it out.
    EXPECT_TRUE(journal.markClosedEarly());
    EXPECT_TRUE(journal.closedEarly());
    EXPECT_TRUE(QFileInfo(folder + ".update-backup/closed-early").isFile());
}

TEST(InstallJournal, AnUnknownProgramFolderHoldsNoBackup)
{
    // The launcher's start asks before it knows whether it found its folder; "" must not mean the
    // current directory.
    const QString folder = freshWorkFolder("install-journal");
    // The bait: once its parent is the current directory, a relative .update-backup would find
    // this folder.
    ASSERT_TRUE(QDir().mkpath(folder + "/.update-backup"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    const bool found = InstallJournal(QString()).hasBackup();
    // The current directory belongs to the whole process, so it goes back before the check; later
    // tests would otherwise start in this folder.
    QDir::setCurrent(before);
    EXPECT_FALSE(found);
}
