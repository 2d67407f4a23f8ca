/*
 * Checks where the desk id is kept and how it is made, stored and replaced. The folder table works
 * on environments built by hand, while the other tests let loadOrMake() write real files in work
 * folders and then look at content, permissions and the id returned by a second call.
 */
#include "NamedRows.h"
#include "TestFiles.h"
#include "rollout/DeskId.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>

namespace {
mode_t modeOf(const QString &path)
{
    // Zeroed, so a failed stat gives mode 0, which matches neither 0600 nor 0700.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

struct FolderCase
{
    const char *name;
    // A null string leaves XDG_STATE_HOME unset; "" sets it to an empty value. Both must lead to
    // the folder under HOME.
    QString stateHome;
    QString home;
    QString folder;
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeskIdFolder : public ::testing::TestWithParam<FolderCase>
{
};
} // namespace

TEST_P(DeskIdFolder, IsTheUsersStateFolder)
{
    QProcessEnvironment env;
    if (!GetParam().stateHome.isNull())
        env.insert("XDG_STATE_HOME", GetParam().stateHome);
    env.insert("HOME", GetParam().home);
    EXPECT_EQ(DeskId::folder(env), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, DeskIdFolder,
    ::testing::Values(FolderCase{"state home named", "/var/state/ann", "/home/ann", "/var/state/ann/zav/"},
                      FolderCase{"no state home", QString(), "/home/ann", "/home/ann/.local/state/zav/"},
                      FolderCase{"empty state home", "", "/home/ann", "/home/ann/.local/state/zav/"},
                      FolderCase{"relative state home is ignored", "state", "/home/ann", "/home/ann/.local/state/zav/"}),
    NamedRows());

TEST(DeskId, IsMadeOnceKeptPrivateAndTheSameAtTheNextStart)
{
    // The test does not make state/zav/ itself; loadOrMake() has to, with mode 0700.
    const QString folder = freshWorkFolder("desk-id") + "/state/zav/";
    QString error;
    const QString id = DeskId::loadOrMake(folder, &error);
    ASSERT_TRUE(DeskId::isWellFormed(id)) << id.toStdString() << " " << error.toStdString();
    EXPECT_EQ(readFile(folder + "desk-id"), id.toLatin1() + '\n');
    EXPECT_EQ(modeOf(folder + "desk-id"), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    // The same id again shows that it was read back from the file, not made anew.
    EXPECT_EQ(DeskId::loadOrMake(folder), id);
    EXPECT_NE(DeskId::loadOrMake(freshWorkFolder("desk-id-other") + "/"), id) << "each desk has an id of its own";
}

TEST(DeskId, AFileWithoutAnIdIsReplacedByANewOne)
{
    const QString folder = freshWorkFolder("desk-id-broken") + "/";
    ASSERT_TRUE(writeFile(folder + "desk-id", "not an id\n"));
    const QString id = DeskId::loadOrMake(folder);
    EXPECT_TRUE(DeskId::isWellFormed(id));
    EXPECT_EQ(readFile(folder + "desk-id"), id.toLatin1() + '\n');
}
