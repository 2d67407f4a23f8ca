/*
 * Exercises ClearFolderFiles on real folders: which files go, which folders stay, and what becomes
 * of links, read-only files and entries that may not be deleted. The fixture builds the same tree
 * for each test, a cache folder with two nested subfolders beside a folder that must stay
 * untouched, and removes it afterwards. Tests fill the tree through write(), run the clearing,
 * then look at the disk through exists().
 */
#include "AnotherUser.h"
#include "window/ClearFolderFiles.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ClearFolderFilesTest : public ::testing::Test
{
protected:
    // root has its initializer at the member, so it is set before this body runs. Removing the
    // tree first drops what an interrupted earlier run may have left under the same path.
    ClearFolderFilesTest()
    {
        QDir(root).removeRecursively();
        QDir().mkpath(root + "cache/sub/deeper");
        QDir().mkpath(root + "outside");
    }
    ~ClearFolderFilesTest() override
    {
        // Deleting entries takes write and search permission on the folder holding them, so the
        // owner gets both back on cache/sub before the tree is removed.
        QFile::setPermissions(root + "cache/sub", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(root).removeRecursively();
    }

    void write(const QString &path, QFile::Permissions permissions = {})
    {
        QFile file(root + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // Empty permissions keep what the system gave the new file. They are set after writing, so
        // a read-only file can still get its content.
        if (permissions)
            file.setPermissions(permissions);
    }
    // QFileInfo::exists() follows links and is false for a dangling one; the second check still
    // counts such a link as present.
    bool exists(const QString &path) const { return QFileInfo::exists(root + path) || QFileInfo(root + path).isSymLink(); }

    const QString root = freshWorkFolder(QStringLiteral("clear-folder-files")) + "/";
};

TEST_F(ClearFolderFilesTest, TopLevelFilesGoReadOnlyAndHiddenOnesTooSubfoldersStay)
{
    write("cache/plain");
    write("cache/readonly", QFile::ReadOwner | QFile::ReadGroup);
    write("cache/.hidden");
    write("cache/sub/inner");
    write("cache/sub/deeper/innermost");

    ClearFolderFiles(root + "cache", FolderRecursion::TopLevelOnly);

    EXPECT_FALSE(exists("cache/plain"));
    EXPECT_FALSE(exists("cache/readonly"));
    EXPECT_FALSE(exists("cache/.hidden"));
    EXPECT_TRUE(exists("cache/sub/inner"));
    EXPECT_TRUE(exists("cache/sub/deeper/innermost"));
}

TEST_F(ClearFolderFilesTest, WithRecursionSubfoldersAreEmptiedButKept)
{
    write("cache/top");
    write("cache/sub/inner", QFile::ReadOwner);
    write("cache/sub/deeper/innermost");

    ClearFolderFiles(root + "cache", FolderRecursion::IntoSubfolders);

    EXPECT_FALSE(exists("cache/top"));
    EXPECT_FALSE(exists("cache/sub/inner"));
    EXPECT_FALSE(exists("cache/sub/deeper/innermost"));
    EXPECT_TRUE(QDir(root + "cache/sub/deeper").exists());
}

TEST_F(ClearFolderFilesTest, LinksAreRemovedWithoutTouchingWhatTheyPointTo)
{
    write("outside/target", QFile::ReadOwner);
    ASSERT_TRUE(QFile::link(root + "outside/target", root + "cache/link-to-file"));
    // Recursion that followed this link would reach outside/target and delete it.
    ASSERT_TRUE(QFile::link(root + "outside", root + "cache/link-to-folder"));

    ClearFolderFiles(root + "cache", FolderRecursion::IntoSubfolders);

    EXPECT_FALSE(exists("cache/link-to-file"));
    EXPECT_FALSE(exists("cache/link-to-folder"));
    EXPECT_TRUE(exists("outside/target"));
    // Changing permissions through a link acts on its target, so a clearing that made entries
    // writable before removing them would show here.
    EXPECT_EQ(QFile::permissions(root + "outside/target") & QFile::WriteOwner, QFile::Permissions{})
        << "the target keeps its read-only bits";
}

TEST_F(ClearFolderFilesTest, MissingFolderIsSkippedSilently)
{
    ClearFolderFiles(root + "no-such-folder", FolderRecursion::IntoSubfolders);
    EXPECT_FALSE(exists("no-such-folder"));
}

// Root deletes from any folder, so the clearing runs in a child that has dropped to nobody: the cache
// belongs to nobody, one subfolder and its file to root.
TEST_F(ClearFolderFilesTest, UndeletableEntriesAreSkippedAndTheRestGoes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the files to another user";
    const uid_t nobody = AnotherUser::nobody;
    write("cache/before");
    write("cache/sub/stuck");
    write("cache/sub/deeper/innermost");
    write("cache/after");
    // Deleting a file depends on its folder, so nobody must own cache to remove before and after.
    // cache/sub stays root's.
    for (const char *path : {"cache", "cache/before", "cache/after"})
        ASSERT_EQ(::chown(QFile::encodeName(root + path).constData(), nobody, nobody), 0) << path;
    // With 0755 nobody can enter and list cache/sub but not remove stuck from it.
    ASSERT_EQ(::chmod(QFile::encodeName(root + "cache/sub").constData(), 0755), 0);

    // The clearing happens in another process, so only its exit value comes back; the results are
    // read from the disk below.
    const int outcome = AnotherUser::runAsNobody([&] {
        if (access(QFile::encodeName(root + "cache").constData(), W_OK | X_OK) != 0)
            return 4; // the test's folders cannot be reached as nobody
        ClearFolderFiles(root + "cache", FolderRecursion::IntoSubfolders);
        return 0;
    });
    ASSERT_EQ(outcome, 0) << "4: nobody cannot reach the folder; " << AnotherUser::CannotBecomeNobody
                          << ": could not become nobody; " << AnotherUser::Threw << ": the clearing threw; "
                          << AnotherUser::Crashed << ": the clearing crashed";

    EXPECT_FALSE(exists("cache/before"));
    EXPECT_FALSE(exists("cache/after")) << "the clearing stopped at the file it could not delete";
    EXPECT_TRUE(exists("cache/sub/stuck"));
    EXPECT_TRUE(exists("cache/sub/deeper/innermost"));
}

} // namespace
