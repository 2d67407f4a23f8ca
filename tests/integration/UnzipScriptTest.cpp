// The install script, run for real with /bin/sh the way the updater starts it: no arguments, from a
// current directory that is not the program folder.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
struct Entry
{
    QString name;
    QByteArray content;
    int mode = 0644;
    bool symlink = false; // content is the link target
};

// Writes a zip with exactly the names given, hostile ones included, which zip(1) would not make.
bool writeZip(const QString &file, const QList<Entry> &entries)
{
    QJsonArray list;
    for (const Entry &e : entries)
        list.append(QJsonObject{{"name", e.name},
                                {"content", QString::fromLatin1(e.content.toBase64())},
                                {"mode", e.mode},
                                {"symlink", e.symlink}});
    static const char *script = R"(
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for e in json.loads(sys.stdin.read()):
        info = zipfile.ZipInfo(e["name"])
        kind = 0o120000 if e["symlink"] else (0o040000 if e["name"].endswith("/") else 0o100000)
        info.external_attr = (kind | e["mode"]) << 16
        info.create_system = 3
        z.writestr(info, base64.b64decode(e["content"]))
)";
    QProcess python;
    python.start("python3", {"-c", script, file});
    python.write(QJsonDocument(list).toJson());
    python.closeWriteChannel();
    return python.waitForFinished(30000) && python.exitCode() == 0;
}

// Relative path -> content (or "-> target" for links) of everything in a folder, the log left out.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (rel == "update.log")
            continue;
        const QFileInfo info(path);
        files[rel] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                     : info.isDir()   ? QByteArray("<dir>")
                                      : readFile(path);
    }
    return files;
}

class UnzipScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = QStringLiteral(ZAV_TEST_WORK_DIR "/unzip-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QString(info->name()).replace('/', '_'));
        QDir(m_root).removeRecursively();
        m_app = m_root + "/app";
        m_elsewhere = m_root + "/elsewhere";
        QDir().mkpath(m_app);
        QDir().mkpath(m_elsewhere);
        ASSERT_TRUE(QFile::copy(ZAV_SOURCE_DIR "/updater/install/unzip.sh", m_app + "/unzip.sh"));
    }

    void TearDown() override
    {
        if (!HasFailure())
            QDir(m_root).removeRecursively();
    }

    // Runs the script as the updater does; returns its exit code.
    int runScript()
    {
        QProcess sh;
        sh.setWorkingDirectory(m_elsewhere);
        sh.start("/bin/sh", {m_app + "/unzip.sh"});
        if (!sh.waitForFinished(60000))
            return -1;
        return sh.exitStatus() == QProcess::NormalExit ? sh.exitCode() : -1;
    }

    void installOld()
    {
        EXPECT_TRUE(writeFile(m_app + "/zav", "old launcher"));
        EXPECT_TRUE(writeFile(m_app + "/assets/loader.html", "old loader"));
        EXPECT_TRUE(writeFile(m_app + "/keep.txt", "not in the package"));
        writeFile(m_app + "/settings.ini",
                  "[windowstate]\nwidth=1111\nheight=777\n[program]\nversion_major=1\nversion_minor=0\n");
    }

    QString m_root, m_app, m_elsewhere;
};

TEST_F(UnzipScriptTest, InstallsPackageByRenameAndKeepsLocalSettings)
{
    installOld();
    ASSERT_TRUE(writeZip(m_app + "/update.zip",
                         {{"zav", "#!/bin/sh\necho new\n", 0755},
                          {"assets/", "", 0755},
                          {"assets/loader.html", "new loader"},
                          {"assets/img/logo.svg", "<svg/>"},
                          {"settings.ini", "[program]\nversion_major=1\nversion_minor=1\n[windowstate]\nwidth=5\n"}}));

    ASSERT_EQ(runScript(), 0) << readFile(m_app + "/update.log").toStdString();

    EXPECT_EQ(readFile(m_app + "/zav"), "#!/bin/sh\necho new\n");
    EXPECT_TRUE(QFileInfo(m_app + "/zav").isExecutable());
    EXPECT_EQ(readFile(m_app + "/assets/loader.html"), "new loader");
    EXPECT_EQ(readFile(m_app + "/assets/img/logo.svg"), "<svg/>");
    EXPECT_EQ(readFile(m_app + "/keep.txt"), "not in the package");
    EXPECT_EQ(readFile(m_app + "/settings.ini"),
              "[windowstate]\nwidth=1111\nheight=777\n[program]\nversion_major=1\nversion_minor=1\n");
    EXPECT_FALSE(QFile::exists(m_app + "/update.zip")) << "an installed package is removed";
    EXPECT_TRUE(QDir(m_app).entryList({".update-stage.*", ".settings.ini.new.*"}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(readFile(m_app + "/update.log").contains("installed"));
    EXPECT_FALSE(QFile::exists(m_elsewhere + "/zav")) << "nothing lands in the current directory";
}

TEST_F(UnzipScriptTest, ReplacesARunningProgramFile)
{
    // Writing into a running executable fails with "text file busy"; a rename over it does not.
    ASSERT_TRUE(QFile::copy("/bin/sleep", m_app + "/zav"));
    const pid_t child = fork();
    if (child == 0) {
        execl(QString(m_app + "/zav").toLocal8Bit().constData(), "zav", "30", nullptr);
        _exit(127);
    }
    ASSERT_GT(child, 0);
    usleep(200000);
    ASSERT_TRUE(writeZip(m_app + "/update.zip", {{"zav", "#!/bin/sh\n", 0755}}));

    const int code = runScript();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_EQ(code, 0) << readFile(m_app + "/update.log").toStdString();
    EXPECT_EQ(readFile(m_app + "/zav"), "#!/bin/sh\n");
}

TEST_F(UnzipScriptTest, RefusesHostilePackagesWithoutTouchingInstalledFiles)
{
    struct Case
    {
        const char *what;
        QList<Entry> entries;
        QByteArray rawPackage; // used instead of entries when set
    };
    const QList<Case> cases{
        {"absolute path", {{"zav", "new"}, {"/tmp/zav-unzip-test-evil", "x"}}, {}},
        {"parent folder", {{"zav", "new"}, {"../evil", "x"}}, {}},
        {"parent folder deeper", {{"zav", "new"}, {"assets/../../evil", "x"}}, {}},
        {"backslash path", {{"zav", "new"}, {"..\\evil", "x"}}, {}},
        {"link out of the folder", {{"zav", "new"}, {"assets/up", "/etc", 0777, true}}, {}},
        {"link then a file through it", {{"out", "..", 0777, true}, {"out/evil", "x"}}, {}},
        {"file over an installed folder", {{"zav", "new"}, {"assets", "a file"}}, {}},
        {"not a zip", {}, "this is not a zip archive at all"},
        {"truncated zip", {}, "PK\x03\x04truncated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_app).removeRecursively();
        QDir().mkpath(m_app);
        ASSERT_TRUE(QFile::copy(ZAV_SOURCE_DIR "/updater/install/unzip.sh", m_app + "/unzip.sh"));
        installOld();
        if (c.rawPackage.isEmpty())
            ASSERT_TRUE(writeZip(m_app + "/update.zip", c.entries));
        else
            EXPECT_TRUE(writeFile(m_app + "/update.zip", c.rawPackage));
        const auto before = snapshot(m_app);

        EXPECT_NE(runScript(), 0);

        EXPECT_EQ(snapshot(m_app), before) << "installed files changed";
        EXPECT_TRUE(readFile(m_app + "/update.log").contains("refused"));
        EXPECT_FALSE(QFile::exists(m_root + "/evil"));
        EXPECT_FALSE(QFile::exists("/tmp/zav-unzip-test-evil"));
    }
}

TEST_F(UnzipScriptTest, NoPackageIsARefusal)
{
    installOld();
    const auto before = snapshot(m_app);
    EXPECT_NE(runScript(), 0);
    EXPECT_EQ(snapshot(m_app), before);
}

TEST_F(UnzipScriptTest, SettingsTakeOnlyTheProgramSectionFromThePackage)
{
    struct Case
    {
        const char *what;
        QByteArray installed; // empty: no installed settings.ini
        QByteArray packaged;  // empty: the package has no settings.ini
        QByteArray expected;
    };
    const QList<Case> cases{
        {"no installed file", {}, "[program]\nversion_major=2\nversion_minor=0\n",
         "[program]\nversion_major=2\nversion_minor=0\n"},
        {"installed file without a program section", "[windowstate]\nwidth=800\n",
         "[program]\nversion_major=1\nversion_minor=1\n",
         "[windowstate]\nwidth=800\n[program]\nversion_major=1\nversion_minor=1\n"},
        {"section names in other letter case, extra installed keys dropped",
         "[Program]\nversion_major=1\nversion_minor=0\nold_key=1\n[windowstate]\nheight=600\n",
         "[PROGRAM]\nversion_major=1\nversion_minor=1\n",
         "[PROGRAM]\nversion_major=1\nversion_minor=1\n[windowstate]\nheight=600\n"},
        {"package without settings.ini", "[program]\nversion_major=1\nversion_minor=0\n[windowstate]\nwidth=9\n", {},
         "[program]\nversion_major=1\nversion_minor=0\n[windowstate]\nwidth=9\n"},
        {"package settings without a program section", "[program]\nversion_major=1\nversion_minor=0\n",
         "[windowstate]\nwidth=1\n", "[program]\nversion_major=1\nversion_minor=0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_app + "/settings.ini");
        if (!c.installed.isEmpty())
            EXPECT_TRUE(writeFile(m_app + "/settings.ini", c.installed));
        QList<Entry> entries{{"zav", "new", 0755}};
        if (!c.packaged.isEmpty())
            entries.append({"settings.ini", c.packaged});
        ASSERT_TRUE(writeZip(m_app + "/update.zip", entries));

        ASSERT_EQ(runScript(), 0) << readFile(m_app + "/update.log").toStdString();
        EXPECT_EQ(readFile(m_app + "/settings.ini"), c.expected);
    }
}

} // namespace
