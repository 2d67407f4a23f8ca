// The package's /usr/bin/zav (packaging/zav.sh), run for real with /bin/sh against a packaged folder
// and a home of the test's own: which user folder it makes, refreshes or keeps, and that it ends by
// running the user's zav with the arguments it was given. The packaged zav is a stand-in that records
// where it ran from.
#include "NamedRows.h"
#include "TestFiles.h"
#include "Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kScript = QStringLiteral(ZAV_SOURCE_DIR "/packaging/zav.sh");

QByteArray settings(const char *version, const char *windowState = nullptr)
{
    const QList<QByteArray> v = QByteArray(version).split('.');
    QByteArray text = "[program]\nversion_major=" + v.value(0) + "\nversion_minor=" + v.value(1) + "\n";
    if (windowState)
        text += QByteArray("[windowstate]\n") + windowState;
    return text;
}

// A zav that says which folder it ran from and with what arguments.
QByteArray standIn(const char *tag)
{
    return QByteArray("#!/bin/sh\necho \"") + tag + " $(cd \"$(dirname \"$0\")\" && pwd) $*\"\n";
}

struct FolderCase
{
    const char *name;
    const char *packaged;        // the package's version
    const char *user;            // the user's folder's settings.ini; nullptr: no folder yet
    bool refreshed;              // the user's folder holds the package's files afterwards
    QByteArray settingsAfter;    // the user's settings.ini afterwards
};

void PrintTo(const FolderCase &c, std::ostream *os)
{
    *os << c.name;
}

class UserFolderScriptTest : public ::testing::TestWithParam<FolderCase>
{
protected:
    void SetUp() override
    {
        m_base = freshWorkFolder("user-folder-script");
        m_packaged = m_base + "/opt/zav";
        m_home = m_base + "/home";
        m_user = m_home + "/.local/share/zav";
        QDir().mkpath(m_home);
    }

    void TearDown() override
    {
        if (!HasFailure())
            QDir(m_base).removeRecursively();
    }

    void package(const char *version)
    {
        ASSERT_TRUE(writeFile(m_packaged + "/zav", standIn("packaged"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        ASSERT_TRUE(writeFile(m_packaged + "/assets/loader.html", "packaged page", QFile::ReadOwner | QFile::ReadOther));
        ASSERT_TRUE(writeFile(m_packaged + "/settings.ini", settings(version), QFile::ReadOwner | QFile::ReadOther));
    }

    // The user's folder as an older or newer version left it.
    void userFolder(const char *settingsText)
    {
        ASSERT_TRUE(writeFile(m_user + "/zav", standIn("user's"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(writeFile(m_user + "/assets/loader.html", "user's page"));
        ASSERT_TRUE(writeFile(m_user + "/assets/old-only.css", "dropped by a refresh"));
        ASSERT_TRUE(writeFile(m_user + "/settings.ini", settingsText));
        ASSERT_TRUE(writeFile(m_user + "/update.log", "an older install"));
        ASSERT_TRUE(writeFile(m_user + "/appdata/Cookies", "the user's session"));
    }

    QProcessEnvironment environment(const QString &dataHome = {}) const
    {
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", m_home);
        env.insert("ZAV_PACKAGED_FOLDER", m_packaged);
        if (!dataHome.isNull())
            env.insert("XDG_DATA_HOME", dataHome);
        return env;
    }

    QString start(const QStringList &args = {"--first", "two words"}, const QString &dataHome = {})
    {
        QProcess p;
        p.setProcessEnvironment(environment(dataHome));
        p.setWorkingDirectory(m_base);
        p.start("/bin/sh", QStringList{kScript} + args);
        if (!p.waitForFinished(30000))
            return "still running";
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    }

    QString m_base, m_packaged, m_home, m_user;
};

TEST_P(UserFolderScriptTest, MakesRefreshesOrKeepsTheUsersFolder)
{
    const FolderCase &c = GetParam();
    package(c.packaged);
    if (c.user)
        userFolder(c.user);

    const QString said = start();
    if (c.refreshed)
        EXPECT_EQ(said, "packaged " + m_user + " --first two words");
    else
        EXPECT_EQ(said, "user's " + m_user + " --first two words");
    EXPECT_EQ(readFile(m_user + "/settings.ini"), c.settingsAfter);
    EXPECT_EQ(readFile(m_user + "/assets/loader.html"), c.refreshed ? "packaged page" : "user's page");
    // The user's copy is the user's to change: the updater replaces its files.
    EXPECT_TRUE(QFileInfo(m_user + "/zav").permissions() & QFile::WriteOwner);
    EXPECT_TRUE(QFileInfo(m_user + "/assets/loader.html").permissions() & QFile::WriteOwner);
    if (c.user) {
        // Browser storage survives whatever happens; the rest of an older copy goes.
        EXPECT_EQ(readFile(m_user + "/appdata/Cookies"), "the user's session");
        EXPECT_EQ(QFile::exists(m_user + "/update.log"), !c.refreshed);
        EXPECT_EQ(QFile::exists(m_user + "/assets/old-only.css"), !c.refreshed);
    }
    // The packaged folder is only read.
    EXPECT_EQ(readFile(m_packaged + "/settings.ini"), settings(c.packaged));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserFolderScriptTest,
    ::testing::Values(
        FolderCase{"first start makes the folder", "1.0", nullptr, true, settings("1.0")},
        FolderCase{"older copy refreshed, window size kept", "1.2", "[program]\nversion_major=1\nversion_minor=0\n"
                   "[windowstate]\nwidth=900\nheight=640\n", true, settings("1.2") + "\n[windowstate]\nwidth=900\nheight=640\n"},
        FolderCase{"window state in the middle of the file", "1.2", "[windowstate]\nwidth=900\nheight=640\n\n[program]\n"
                   "version_major=1\nversion_minor=1\n", true, settings("1.2") + "\n[windowstate]\nwidth=900\nheight=640\n"},
        FolderCase{"zoom kept with the window size, other sections dropped", "1.2",
                   "[view]\nzoom=150\n[program]\nversion_major=1\nversion_minor=0\n[windowstate]\nwidth=900\n"
                   "[other]\nkey=1\n",
                   true, settings("1.2") + "\n[view]\nzoom=150\n[windowstate]\nwidth=900\n"},
        FolderCase{"zoom kept right after the window size", "1.2",
                   "[program]\nversion_major=1\nversion_minor=0\n[windowstate]\nwidth=900\n[view]\nzoom=80\n",
                   true, settings("1.2") + "\n[windowstate]\nwidth=900\n[view]\nzoom=80\n"},
        FolderCase{"older copy without a window size", "2.0", "[program]\nversion_major=1\nversion_minor=9\n", true,
                   settings("2.0")},
        FolderCase{"minor compared as a number", "1.10", "[program]\nversion_major=1\nversion_minor=9\n", true,
                   settings("1.10")},
        FolderCase{"copy without a version is refreshed", "1.0", "[windowstate]\nwidth=800\nheight=600\n", true,
                   settings("1.0") + "\n[windowstate]\nwidth=800\nheight=600\n"},
        FolderCase{"same version kept", "1.1", "[program]\nversion_major=1\nversion_minor=1\n", false,
                   "[program]\nversion_major=1\nversion_minor=1\n"},
        FolderCase{"copy the updater made newer is kept", "1.1",
                   "[program]\nversion_major=1\nversion_minor=3\n[windowstate]\nwidth=900\nheight=640\n", false,
                   "[program]\nversion_major=1\nversion_minor=3\n[windowstate]\nwidth=900\nheight=640\n"},
        FolderCase{"newer major with a lower minor is kept", "1.9", "[program]\nversion_major=2\nversion_minor=0\n", false,
                   "[program]\nversion_major=2\nversion_minor=0\n"}),
    NamedRows());

class UserFolderScriptPlaces : public UserFolderScriptTest
{
};

// XDG_DATA_HOME names where the folder goes; a relative one is ignored, as the base directory rules say.
TEST_F(UserFolderScriptPlaces, FolderFollowsAnAbsoluteDataHomeOnly)
{
    package("1.0");
    const QString dataHome = m_base + "/data";
    EXPECT_EQ(start({}, dataHome), "packaged " + dataHome + "/zav");
    EXPECT_EQ(start({}, "relative/data"), "packaged " + m_user);
    EXPECT_FALSE(QFile::exists(m_base + "/relative"));
}

// A copy whose programs still run (an older launcher the user left open) is not replaced under them:
// the refresh waits for a later start.
TEST_F(UserFolderScriptPlaces, CopyInUseIsNotRefreshed)
{
    package("1.2");
    userFolder("[program]\nversion_major=1\nversion_minor=0\n");
    ASSERT_TRUE(QFile::copy("/bin/sleep", m_user + "/sleep"));
    QProcess running;
    running.start(m_user + "/sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted(5000));

    EXPECT_EQ(start({}), "user's " + m_user);
    EXPECT_EQ(readFile(m_user + "/settings.ini"), "[program]\nversion_major=1\nversion_minor=0\n");

    running.kill();
    running.waitForFinished(5000);
    EXPECT_EQ(start({}), "packaged " + m_user);
    EXPECT_EQ(readFile(m_user + "/settings.ini"), settings("1.2"));
}

// A copy made for another Debian release (the system was upgraded, and the package with it) links
// libraries that release no longer has: it is made again from the package whatever its version,
// keeping the window size and browser storage. A packaged folder that names no release (installed by
// hand) changes nothing.
TEST_F(UserFolderScriptPlaces, CopyForAnotherReleaseIsRefreshed)
{
    struct ReleaseCase
    {
        const char *name;
        const char *packagedRelease; // nullptr: the packaged folder names none
        const char *userRelease;     // nullptr: the copy names none (made by an earlier package)
        const char *userVersion;
        bool refreshed;
    };
    const ReleaseCase rows[] = {
        {"Debian 12 copy under the Debian 13 package", "debian13", "debian12", "1.0", true},
        {"copy of an earlier package that named no release", "debian13", nullptr, "1.0", true},
        {"Debian 12 copy the updater made newer", "debian13", "debian12", "1.3", true},
        {"copy of the same release and version", "debian13", "debian13", "1.0", false},
        {"packaged folder that names no release", nullptr, "debian12", "1.0", false},
    };
    for (const ReleaseCase &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(m_base).removeRecursively();
        QDir().mkpath(m_home);
        package("1.0");
        if (row.packagedRelease)
            ASSERT_TRUE(writeFile(m_packaged + "/.debian-release", QByteArray(row.packagedRelease) + "\n"));
        userFolder(settings(row.userVersion, "width=900\nheight=640\n"));
        if (row.userRelease)
            ASSERT_TRUE(writeFile(m_user + "/.debian-release", QByteArray(row.userRelease) + "\n"));

        EXPECT_EQ(start({}), (row.refreshed ? "packaged " : "user's ") + m_user);
        EXPECT_EQ(readFile(m_user + "/settings.ini"), row.refreshed
                                                         ? settings("1.0") + "\n[windowstate]\nwidth=900\nheight=640\n"
                                                         : settings(row.userVersion, "width=900\nheight=640\n"));
        EXPECT_EQ(readFile(m_user + "/.debian-release"),
                  row.refreshed ? QByteArray(row.packagedRelease) + "\n"
                                : (row.userRelease ? QByteArray(row.userRelease) + "\n" : QByteArray()));
        EXPECT_EQ(readFile(m_user + "/appdata/Cookies"), "the user's session");
    }
}

// Two first starts at once: one copy is made, both run it, no half copy or leftover is left.
TEST_F(UserFolderScriptPlaces, TwoFirstStartsAtOnceMakeOneFolder)
{
    package("1.0");
    QProcess first, second;
    for (QProcess *p : {&first, &second}) {
        p->setProcessEnvironment(environment());
        p->start("/bin/sh", {kScript});
    }
    ASSERT_TRUE(first.waitForFinished(30000) && second.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(first.readAllStandardOutput()).trimmed(), "packaged " + m_user);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), "packaged " + m_user);
    EXPECT_EQ(QDir(m_home + "/.local/share").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"zav"});
    EXPECT_EQ(readFile(m_user + "/settings.ini"), settings("1.0"));
}

} // namespace
