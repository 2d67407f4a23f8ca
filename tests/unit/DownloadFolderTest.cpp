// Where downloads go: the policy's folder, else the desktop's download folder from user-dirs.dirs,
// else ~/Downloads; a value that is no absolute folder is passed over and said why.
#include "NamedRows.h"
#include "TestFiles.h"
#include "download/DownloadFolder.h"

#include <gtest/gtest.h>

namespace {

using Source = DownloadFolder::Source;
// Handed to choose() as an argument, so the table does not depend on the home of whoever runs the
// tests.
const QString home = QStringLiteral("/home/anna");

struct FolderCase
{
    const char *name;
    // std::nullopt means that no policy is set. An empty string is a value that was set but cannot
    // be used, so it is passed over with a note.
    std::optional<QString> policy;
    // The content of user-dirs.dirs as raw bytes, not a path to it; the table needs no files.
    QByteArray userDirs;
    QString expected;
    Source source;
    bool noted; // a value was passed over
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadFolderTable : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(DownloadFolderTable, FolderIsChosen)
{
    const FolderCase &c = GetParam();
    const DownloadFolder::Choice choice = DownloadFolder::choose(c.policy, home, c.userDirs);
    EXPECT_EQ(choice.path, c.expected);
    EXPECT_EQ(choice.source, c.source);
    // Only the presence of a note is compared, not its wording; the note is printed if the check
    // fails.
    EXPECT_EQ(!choice.note.isEmpty(), c.noted) << choice.note.toStdString();
}

// The download folder's name is UTF-8 written as hex escapes. Each escape ends at the next
// backslash; a hex digit typed straight after one would be read as part of it.
const QByteArray desktopFile = "# This file is written by xdg-user-dirs-update\n"
                               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                               "XDG_DOWNLOAD_DIR=\"$HOME/\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8\"\n"
                               "XDG_MUSIC_DIR=\"$HOME/Music\"\n";

// A trailing slash is dropped, and $HOME, ${HOME} and, in a policy, a leading ~ stand for the home
// folder; another variable is not expanded. A value that is read but is no absolute folder leaves
// a note, while a commented-out line or an unclosed quote counts as no value and leaves none. A
// relative policy falls back to the desktop's folder first, not straight to ~/Downloads.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFolderTable,
    ::testing::Values(
        FolderCase{"nothing set", std::nullopt, "", "/home/anna/Downloads", Source::Fallback, false},
        FolderCase{"desktop's folder", std::nullopt, desktopFile, QString::fromUtf8("/home/anna/Загрузки"),
                   Source::UserDirs, false},
        FolderCase{"absolute desktop folder", std::nullopt, "XDG_DOWNLOAD_DIR=\"/data/dl/\"\n", "/data/dl",
                   Source::UserDirs, false},
        FolderCase{"home in braces", std::nullopt, "XDG_DOWNLOAD_DIR=\"${HOME}/dl\"\n", "/home/anna/dl",
                   Source::UserDirs, false},
        FolderCase{"escaped quote", std::nullopt, "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"files\\\"\"\n",
                   "/home/anna/My \"files\"", Source::UserDirs, false},
        FolderCase{"last line wins", std::nullopt, "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
                   "/home/anna/b", Source::UserDirs, false},
        FolderCase{"commented out", std::nullopt, "# XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", "/home/anna/Downloads",
                   Source::Fallback, false},
        FolderCase{"relative desktop folder", std::nullopt, "XDG_DOWNLOAD_DIR=\"Downloads\"\n",
                   "/home/anna/Downloads", Source::Fallback, true},
        FolderCase{"other variable", std::nullopt, "XDG_DOWNLOAD_DIR=\"$XDG_DATA_HOME/dl\"\n",
                   "/home/anna/Downloads", Source::Fallback, true},
        FolderCase{"unclosed quote", std::nullopt, "XDG_DOWNLOAD_DIR=\"$HOME/dl\n", "/home/anna/Downloads",
                   Source::Fallback, false},
        FolderCase{"policy wins", QStringLiteral("/srv/exports"), desktopFile, "/srv/exports", Source::Policy, false},
        FolderCase{"policy under home", QStringLiteral("~/Exports"), desktopFile, "/home/anna/Exports",
                   Source::Policy, false},
        FolderCase{"policy with $HOME", QStringLiteral(" $HOME/Exports/ "), "", "/home/anna/Exports", Source::Policy,
                   false},
        FolderCase{"relative policy passed over", QStringLiteral("exports"), desktopFile,
                   QString::fromUtf8("/home/anna/Загрузки"), Source::UserDirs, true},
        FolderCase{"empty policy passed over", QStringLiteral(""), "", "/home/anna/Downloads", Source::Fallback,
                   true}),
    NamedRows());

TEST(DownloadFolder, UserDirsIsReadFromTheUsersConfigFolder)
{
    const QString folder = freshWorkFolder(QStringLiteral("download-folder"));
    const QString userHome = folder + QStringLiteral("/home");
    // Both places get a file, each naming a different folder, so the path returned tells which one
    // was read.
    ASSERT_TRUE(writeFile(folder + "/config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-config\"\n"));
    ASSERT_TRUE(writeFile(userHome + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-dot-config\"\n"));

    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), userHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    EXPECT_EQ(DownloadFolder::forUser(std::nullopt, env).path, userHome + QStringLiteral("/from-config"));
    // Without XDG_CONFIG_HOME the file is looked for in .config under HOME. HOME still points into
    // the work folder, so the real user's settings are not read.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    EXPECT_EQ(DownloadFolder::forUser(std::nullopt, env).path, userHome + QStringLiteral("/from-dot-config"));
    // The policy's folder wins although a usable user-dirs.dirs is still in place.
    EXPECT_EQ(DownloadFolder::forUser(QStringLiteral("/srv/x"), env).path, QStringLiteral("/srv/x"));
}

} // namespace
