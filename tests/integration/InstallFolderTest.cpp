// The install's trial as the updater reads it from a real program folder: the script's marks, its
// lock on the folder, the launcher's lock file and a launcher process started for real.
#include "NamedRows.h"
#include "TestFiles.h"
#include "Waiting.h"
#include "desktop/FolderLock.h"
#include "install/InstallFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
using Stage = InstallTrial::Stage;

// A row prepares the folder with a function instead of a list of files, because a deadline must be
// computed when the test runs, not when the table is built.
struct FolderCase
{
    const char *name;
    std::function<void(const QString &folder)> setUp; // folder ends with "/"
    Stage stage;
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

class FolderStages : public ::testing::TestWithParam<FolderCase>
{
};

// Gives the first word of a trial mark: a time in seconds since 1970 as decimal text. With "
// 9.9\n" after it, this makes a mark for version 9.9 that ends the given number of seconds from
// now.
QByteArray deadlineIn(qint64 seconds)
{
    return QByteArray::number(QDateTime::currentSecsSinceEpoch() + seconds);
}
} // namespace

// The question is always about version 9.9. That is why a remembered failure of 9.9 reads as
// RolledBack, while one of 9.8 says nothing about the version asked for and reads as Confirmed.
TEST_P(FolderStages, ReadTheInstallScriptsMarks)
{
    const QString folder = freshWorkFolder("install-folder") + "/";
    GetParam().setUp(folder);
    DetachedProcessStarter starter;
    InstallFolder install(starter, folder);
    EXPECT_EQ(install.look("9.9").stage, GetParam().stage);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderStages,
    ::testing::Values(
        FolderCase{"a trial mark", [](const QString &f) { writeFile(f + ".update-backup/trial", deadlineIn(30) + " 9.9\n"); },
                   Stage::OnTrial},
        FolderCase{"a trial mark beside underway", [](const QString &f) {
                       // Both marks are there at once and the trial mark decides; "underway" alone
                       // would read as Installing.
                       writeFile(f + ".update-backup/underway", "");
                       writeFile(f + ".update-backup/trial", deadlineIn(30) + " 9.9\n");
                   },
                   Stage::OnTrial},
        FolderCase{"a backup folder without the mark", [](const QString &f) { writeFile(f + ".update-backup/underway", ""); },
                   Stage::Installing},
        FolderCase{"the package still there", [](const QString &f) { writeFile(f + "update.zip", "zip"); },
                   Stage::NotInstalled},
        FolderCase{"this version remembered as failed", [](const QString &f) { writeFile(f + ".update-failed", "9.9\n"); },
                   Stage::RolledBack},
        FolderCase{"another version remembered as failed", [](const QString &f) { writeFile(f + ".update-failed", "9.8\n"); },
                   Stage::Confirmed},
        FolderCase{"nothing left", [](const QString &) {}, Stage::Confirmed}),
    NamedRows());

TEST(InstallFolder, TheTrialsDeadlineCountsDownAndAnUnreadableOneHasPassed)
{
    const QString folder = freshWorkFolder("install-folder") + "/";
    DetachedProcessStarter starter;
    InstallFolder install(starter, folder);
    writeFile(folder + ".update-backup/trial", deadlineIn(30) + " 9.9\n");
    const long long left = install.look("9.9").secondsLeft;
    // The clock may tick between writing the mark and looking: a deadline 30 seconds ahead reads
    // as 29 one second later, so the test leaves two seconds of room.
    EXPECT_GE(left, 28);
    EXPECT_LE(left, 30);
    // "soon" is no number. It has to count as a deadline that has passed, or a damaged mark would
    // keep a trial open without end.
    writeFile(folder + ".update-backup/trial", "soon 9.9\n");
    EXPECT_LE(install.look("9.9").secondsLeft, 0);
}

// The same object is asked before and after the mark appears, so the answer must come from the
// folder at each look and not from an earlier one.
TEST(InstallFolder, SeesTheLaunchersMarkOfAnEarlyClose)
{
    const QString folder = freshWorkFolder("install-folder") + "/";
    DetachedProcessStarter starter;
    InstallFolder install(starter, folder);
    writeFile(folder + ".update-backup/trial", deadlineIn(30) + " 9.9\n");
    EXPECT_FALSE(install.look("9.9").closedEarly);
    writeFile(folder + ".update-backup/closed-early", "");
    EXPECT_TRUE(install.look("9.9").closedEarly);
}

TEST(InstallFolder, AnInstallScriptHoldingTheFolderCountsAsInstalling)
{
    const QString folder = freshWorkFolder("install-folder") + "/";
    writeFile(folder + "update.zip", "zip");
    DetachedProcessStarter starter;
    InstallFolder install(starter, folder);
    EXPECT_EQ(install.look("9.9").stage, Stage::NotInstalled);
    // As the script takes it: an flock on the folder itself.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An flock belongs to the opened file, not to the process. A second open of the folder
    // therefore meets this lock even from the same process, and the test can play the script's
    // part itself.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(install.look("9.9").stage, Stage::Installing);
    ::close(fd);
    EXPECT_EQ(install.look("9.9").stage, Stage::NotInstalled) << "the look must not keep the lock";
}

TEST(InstallFolder, SeesTheStartedLauncherAndAnyLauncherOfTheFolderAndStopsTheStartedOne)
{
    const QString folder = freshWorkFolder("install-folder") + "/";
    // The exec turns the shell into the sleep under the same process id, so the signal sent later
    // ends the sleep itself and not a shell waiting for it.
    writeFile(folder + "zav", "#!/bin/sh\nexec sleep 60\n",
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    DetachedProcessStarter starter;
    InstallFolder install(starter, folder);
    EXPECT_FALSE(install.look("9.9").startedLauncherRuns);
    EXPECT_FALSE(install.look("9.9").folderLauncherRuns);

    install.startLauncher(folder + "zav");
    EXPECT_TRUE(install.look("9.9").startedLauncherRuns);
    {
        const FolderLock launcherLock(folder + ".zav.lock", 0);
        ASSERT_EQ(launcherLock.outcome(), FolderLock::Outcome::Held);
        EXPECT_TRUE(install.look("9.9").folderLauncherRuns);
    }
    EXPECT_FALSE(install.look("9.9").folderLauncherRuns);

    install.signalLauncher(SIGTERM);
    // A signalled process ends a little later than the call returns, so the look is repeated for
    // up to ten seconds.
    EXPECT_TRUE(waitUntil(10000, [&] { return !install.look("9.9").startedLauncherRuns; }));
}
