// The install script as the way into the updater's install steps: run with /bin/sh, from a current
// directory that is not the program folder, with the arguments a 1.0 updater, today's updater and the
// launcher give it; and in a folder whose updater cannot take those steps, as an install of an older
// version cut short may leave it.
#include "NamedRows.h"
#include "PackageFiles.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

namespace {
const QByteArray oldLauncher = "#!/bin/sh\nprintf '%s\\n' \"$*\" >\"$(dirname \"$0\")/old-launcher-ran\"\n";
// Stopped right after its start-up checks by a malformed setting: the real launcher ends with status 2.
const QMap<QString, QString> stopEarly{{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}};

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
        QDir().mkpath(m_elsewhere);
        m_launcher = readFile(ZAV_APP_DIR "/zav");
        ASSERT_FALSE(m_launcher.isEmpty());
        // The next version: the real launcher, this install script, the updater and its version.
        ASSERT_TRUE(writeZip(m_root + "/package.zip",
                             {{"zav", {}, 0755, false, ZAV_APP_DIR "/zav"},
                              {"unzip.sh", readFile(ZAV_SOURCE_DIR "/updater/install/unzip.sh"), 0755},
                              {"update", {}, 0755, false, ZAV_APP_DIR "/update"},
                              {"assets/img/logo.svg", "<svg/>"},
                              {"settings.ini", "[program]\nversion_major=1\nversion_minor=1\n"}}));
        // The version installed: a recording launcher, the same script and updater.
        QDir().mkpath(m_app);
        ASSERT_TRUE(QFile::copy(ZAV_SOURCE_DIR "/updater/install/unzip.sh", m_app + "/unzip.sh"));
        ASSERT_TRUE(QFile::copy(ZAV_APP_DIR "/update", m_app + "/update"));
        ASSERT_TRUE(writeFile(m_app + "/zav", oldLauncher, QFile::permissions(m_app + "/update")));
        ASSERT_TRUE(writeFile(m_app + "/settings.ini", "[windowstate]\nwidth=1111\n[program]\nversion_major=1\nversion_minor=0\n"));
        ASSERT_TRUE(QFile::copy(m_root + "/package.zip", m_app + "/update.zip"));
        m_oldVersion = snapshot(m_app);
    }

    void TearDown() override
    {
        if (!HasFailure())
            QDir(m_root).removeRecursively();
    }

    // Runs a program the way the updater and the launcher do; its exit code, -1 when it was killed.
    int run(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment = {})
    {
        QProcess process;
        process.setWorkingDirectory(m_elsewhere);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -2;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    int runScript(const QStringList &arguments) { return run("/bin/sh", QStringList{m_app + "/unzip.sh"} + arguments); }

    QString log() const { return QString::fromUtf8(readFile(m_app + "/update.log")); }

    bool holdsNewVersion() const
    {
        return readFile(m_app + "/zav") == m_launcher && readFile(m_app + "/assets/img/logo.svg") == "<svg/>" &&
               readFile(m_app + "/settings.ini") == "[windowstate]\nwidth=1111\n[program]\nversion_major=1\nversion_minor=1\n" &&
               !QFile::exists(m_app + "/update.zip");
    }

    QString m_root, m_app, m_elsewhere;
    QByteArray m_launcher;
    QMap<QString, QByteArray> m_oldVersion;
};

struct CallerCase
{
    const char *name;
    QStringList arguments;
    bool onTrial;
};

void PrintTo(const CallerCase &c, std::ostream *os)
{
    *os << c.name;
}

class Callers : public UnzipScriptTest, public ::testing::WithParamInterface<CallerCase>
{
};

TEST_P(Callers, InstallAndTheNewLauncherStartsAsItself)
{
    const CallerCase &c = GetParam();

    ASSERT_EQ(runScript(c.arguments), 0) << log().toStdString();

    EXPECT_TRUE(holdsNewVersion()) << log().toStdString();
    EXPECT_TRUE(log().contains("update --install[")) << log().toStdString();
    EXPECT_EQ(QFile::exists(m_app + "/.update-backup/trial"), c.onTrial);
    EXPECT_EQ(QFile::exists(m_app + "/.update-backup"), c.onTrial);

    // The launcher started after the install is the new one, through its start-up checks; on trial its
    // start is the trial run and leaves the trial alone.
    EXPECT_EQ(run(m_app + "/zav", {"--first"}, stopEarly), 2);
    EXPECT_FALSE(QFile::exists(m_app + "/old-launcher-ran"));
    EXPECT_TRUE(holdsNewVersion());
    EXPECT_EQ(QFile::exists(m_app + "/.update-backup/trial"), c.onTrial);
}

INSTANTIATE_TEST_SUITE_P(Table, Callers,
                         ::testing::Values(CallerCase{"a 1.0 updater: no arguments", {}, false},
                                           CallerCase{"the updater: a trial", {"--trial", "67", "1.1"}, true}),
                         NamedRows());

enum class Left { OnTrial, NewVersion, OldVersion };

struct TrialStepCase
{
    const char *name;
    QStringList arguments;
    Left left;
    QByteArray failed; // .update-failed afterwards
};

void PrintTo(const TrialStepCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrialSteps : public UnzipScriptTest, public ::testing::WithParamInterface<TrialStepCase>
{
};

TEST_P(TrialSteps, ReachTheUpdatersModes)
{
    const TrialStepCase &c = GetParam();
    ASSERT_EQ(runScript({"--trial", "67", "1.1"}), 0) << log().toStdString();

    EXPECT_EQ(runScript(c.arguments), 0) << log().toStdString();

    switch (c.left) {
    case Left::OnTrial:
        EXPECT_TRUE(holdsNewVersion());
        EXPECT_TRUE(QFile::exists(m_app + "/.update-backup/trial"));
        break;
    case Left::NewVersion:
        EXPECT_TRUE(holdsNewVersion());
        EXPECT_FALSE(QFile::exists(m_app + "/.update-backup"));
        break;
    case Left::OldVersion: {
        auto now = snapshot(m_app);
        now.remove(".update-failed");
        now.remove(".update-failed (mode)");
        auto before = m_oldVersion;
        // The package is gone with its install; everything else is as it was.
        before.remove("update.zip");
        before.remove("update.zip (mode)");
        EXPECT_EQ(now, before) << log().toStdString();
        break;
    }
    }
    EXPECT_EQ(readFile(m_app + "/.update-failed"), c.failed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrialSteps,
    ::testing::Values(TrialStepCase{"the launcher's start before the deadline", {"--recover"}, Left::OnTrial, {}},
                      TrialStepCase{"the launcher's confirmation", {"--confirm"}, Left::NewVersion, {}},
                      TrialStepCase{"the updater's rollback", {"--roll-back"}, Left::OldVersion, "1.1\n"}),
    NamedRows());

enum class Updater { Missing, Older, OlderWithTheNewOneStaged };

struct FallbackCase
{
    const char *name;
    Updater updater;
    int exitCode;
    bool rolledBack;
};

void PrintTo(const FallbackCase &c, std::ostream *os)
{
    *os << c.name;
}

class WithoutAnUpdaterThatCanInstall : public UnzipScriptTest, public ::testing::WithParamInterface<FallbackCase>
{
};

TEST_P(WithoutAnUpdaterThatCanInstall, TheScriptChangesNothingUnlessTheNewOneWaitsStaged)
{
    const FallbackCase &c = GetParam();
    // An install cut short: files part old, part new, the staging folder left with the rest.
    const QString counter = m_root + "/steps";
    ASSERT_EQ(run(ZAV_APP_DIR "/update", {"--install", "--folder", m_app},
                  {{"ZAV_INSTALL_STEP_COUNTER", counter}, {"ZAV_INSTALL_STEP_KILL_AFTER", "6"}}),
              -1);
    const QStringList staged = QDir(m_app).entryList({".update-stage.*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(staged.size(), 1);
    // What an older install would have left: its own updater, which has no install steps and would open
    // its window.
    QFile::remove(m_app + "/update");
    if (c.updater != Updater::Missing)
        ASSERT_TRUE(writeFile(m_app + "/update", "#!/bin/sh\necho \"$*\" >\"$(dirname \"$0\")/old-updater-ran\"\n",
                              QFile::permissions(ZAV_APP_DIR "/update")));
    const QString stagedUpdater = m_app + "/" + staged.first() + "/update";
    if (c.updater != Updater::OlderWithTheNewOneStaged)
        QFile::remove(stagedUpdater);
    else
        ASSERT_TRUE(QFileInfo(stagedUpdater).isExecutable());
    const auto interrupted = snapshot(m_app);

    EXPECT_EQ(runScript({"--recover"}), c.exitCode) << log().toStdString();

    EXPECT_FALSE(QFile::exists(m_app + "/old-updater-ran")) << "the older updater was started";
    if (c.rolledBack) {
        EXPECT_EQ(readFile(m_app + "/zav"), oldLauncher);
        EXPECT_FALSE(QFile::exists(m_app + "/assets"));
        EXPECT_TRUE(QFile::exists(m_app + "/update.zip"));
        EXPECT_TRUE(QDir(m_app).entryList({".update-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    } else {
        EXPECT_EQ(snapshot(m_app), interrupted);
        EXPECT_TRUE(log().contains("unzip.sh[")) << log().toStdString();
        EXPECT_TRUE(log().contains("refused --recover: no updater beside this script can do it")) << log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithoutAnUpdaterThatCanInstall,
    ::testing::Values(FallbackCase{"no updater", Updater::Missing, 1, false},
                      FallbackCase{"an older updater", Updater::Older, 1, false},
                      FallbackCase{"an older updater, the new one staged", Updater::OlderWithTheNewOneStaged, 0, true}),
    NamedRows());
} // namespace
