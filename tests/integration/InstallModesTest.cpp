// The updater's install modes, run for real on a program folder from a current directory that is not
// that folder. Interruptions come from the updater's own count of its file steps (see FileSteps): a run
// is killed after a given step, a step fails, or a step waits.
#include "desktop/FolderLock.h"
#include "update/InstallRecovery.h"
#include "NamedRows.h"
#include "PackageFiles.h"
#include "TestFiles.h"
#include "Waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Gives each test a root of its own with two folders: "app", the program folder, and "elsewhere",
// the current directory of the runs. A path that the updater wrongly takes as relative then lands
// in "elsewhere", where a test can see it. The helpers build old versions and packages, run the
// modes with or without an interruption, and compare whole folders by their snapshots.
class InstallModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs running side by side apart. A parameterized test's
        // name has its row after a slash, which would make a nested folder, so the slash becomes
        // an underscore.
        m_root = QStringLiteral(ZAV_TEST_WORK_DIR "/install-%1-%2")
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
        // A failed test leaves its folders behind, update.log included, so that the state can be
        // looked at.
        if (!HasFailure())
            QDir(m_root).removeRecursively();
    }

    // Runs the updater's mode on a program folder (m_app unless given), with more environment; returns its
    // exit code, -1 when it was killed. The run gets a process group of its own.
    int runMode(const QStringList &arguments, const QString &app = {}, const QMap<QString, QString> &environment = {})
    {
        // Runs the built updater itself, not a copy in the program folder, and names the folder by
        // option. The current directory therefore gives the updater no hint of where to work.
        return runInFolder(ZAV_APP_DIR "/update", arguments + QStringList{"--folder", app.isEmpty() ? m_app : app},
                           environment);
    }

    // Runs a program of a program folder the same way; its standard error goes to errors when given.
    int runInFolder(const QString &program, const QStringList &arguments,
                    const QMap<QString, QString> &environment = {}, QByteArray *errors = nullptr)
    {
        QProcess process;
        process.setWorkingDirectory(m_elsewhere);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        // Runs in the child between fork and exec. A signal that a run sends to its own group then
        // cannot reach the test program.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(program, arguments);
        // Gives up after a minute, or at once when the program could not be started. Both return
        // -2, which differs from the -1 of a killed run, so a hang cannot pass for an intended
        // kill.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -2;
        }
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Writes nothing: it chooses the path of the counter file. It has to come before faults() and
    // faultCalls(), which both use that path; measureInstall calls it itself.
    void writeFaultInjection()
    {
        m_faultCounter = m_root + "/fault-calls";
    }

    // The environment for one run that stops as asked: killed after the step killAfter, failing at the
    // step failAt, or waiting at the step pauseAt for "<counter>.go"; the count starts again from zero.
    QMap<QString, QString> faults(int killAfter, int failAt = 0, int pauseAt = 0)
    {
        // Both files must go before each run. An old count would shift the step at which the run
        // is interrupted, and an old ".go" file would let a run that is meant to wait go straight
        // on.
        QFile::remove(m_faultCounter);
        QFile::remove(m_faultCounter + ".go");
        // A zero turns that kind of interruption off. So faults(0) just counts, faults(5) kills
        // after step 5, faults(0, 5) makes step 5 fail and faults(0, 0, 5) waits at step 5.
        return {{"ZAV_INSTALL_STEP_COUNTER", m_faultCounter},
                {"ZAV_INSTALL_STEP_KILL_AFTER", QString::number(killAfter)},
                {"ZAV_INSTALL_STEP_FAIL_AT", QString::number(failAt)},
                {"ZAV_INSTALL_STEP_PAUSE_AT", QString::number(pauseAt)}};
    }

    // Steps counted since the last faults().
    int faultCalls() const { return readFile(m_faultCounter).trimmed().toInt(); }

    // A package of the next version: a new launcher (or the one given), a new install script, a changed
    // file, a file in a new folder and the version in settings.ini.
    static QList<Entry> nextVersion(const QByteArray &launcher = "new launcher")
    {
        // The launcher has to stay the first entry: the test that keeps its own launcher drops it
        // with removeFirst(). The install script gets an extra line so that the packaged one
        // differs from the installed one and its replacement shows in a snapshot.
        return {{"zav", launcher, 0755},
                {"unzip.sh", readFile(ZAV_SOURCE_DIR "/updater/install/unzip.sh") + "\n# the next version\n", 0755},
                {"assets/loader.html", "new loader"},
                {"assets/img/logo.svg", "<svg/>"},
                {"settings.ini", "[program]\nversion_major=1\nversion_minor=1\n"}};
    }

    // A program folder of the old version (with the launcher given), the package waiting in it.
    void makeOldVersion(const QString &app, const QString &package, const QByteArray &launcher = "old launcher")
    {
        // Wipes the folder first, so a loop can use the same path for each step without traces of
        // the round before. A failed ASSERT here leaves this helper but not its caller, which goes
        // on unless it wraps the call in ASSERT_NO_FATAL_FAILURE.
        QDir(app).removeRecursively();
        QDir().mkpath(app);
        ASSERT_TRUE(QFile::copy(ZAV_SOURCE_DIR "/updater/install/unzip.sh", app + "/unzip.sh"));
        if (m_updaterInFolder)
            ASSERT_TRUE(QFile::copy(ZAV_APP_DIR "/update", app + "/update"));
        EXPECT_TRUE(writeFile(app + "/zav", launcher));
        // The launcher must be executable, because some tests start it from this folder.
        QFile::setPermissions(app + "/zav", QFile::permissions(app + "/zav") | QFileDevice::ExeOwner);
        EXPECT_TRUE(writeFile(app + "/assets/loader.html", "old loader"));
        // No package names this file, so an install has to leave it alone and a rollback has to
        // find it unchanged.
        EXPECT_TRUE(writeFile(app + "/keep.txt", "not in the package"));
        EXPECT_TRUE(writeFile(app + "/settings.ini", "[windowstate]\nwidth=1111\n[program]\nversion_major=1\nversion_minor=0\n"));
        // A copy, because a successful install removes update.zip; the package outside the folder
        // stays for the next round.
        ASSERT_TRUE(QFile::copy(package, app + "/update.zip"));
    }

    // One uninterrupted install, its steps counted: the package, the folder before and after, and
    // how many calls it took, so that a test can interrupt the same install after each of them.
    struct MeasuredInstall
    {
        QString package;
        QMap<QString, QByteArray> oldVersion;
        QMap<QString, QByteArray> newVersion;
        int steps = 0;
    };

    // Installs a package of the entries given into m_app, an old version with the launcher given.
    void measureInstall(MeasuredInstall &install, const QList<Entry> &entries = nextVersion(),
                        const QByteArray &launcher = "old launcher")
    {
        writeFaultInjection();
        install.package = m_root + "/package.zip";
        ASSERT_TRUE(writeZip(install.package, entries));
        makeOldVersion(m_app, install.package, launcher);
        // Taken with the package already in place, so the old version's snapshot includes
        // update.zip while the new version's does not. Comparing with it therefore also checks
        // that a rolled back install still has its package.
        install.oldVersion = snapshot(m_app);
        // The reference run: interruptions are off but the steps are counted. The loops of the
        // tests rely on an install of the same package into the same old version taking the same
        // steps again.
        ASSERT_EQ(runMode({"--install"}, m_app, faults(0)), 0) << readFile(m_app + "/update.log").toStdString();
        install.steps = faultCalls();
        install.newVersion = snapshot(m_app);
    }

    // Hard links stay links within the copy, as a second run would find them.
    static bool copyTree(const QString &from, const QString &to)
    {
        // Given an existing target folder, cp would put the copy inside it instead of in its
        // place, so the target is removed first.
        QDir(to).removeRecursively();
        return QProcess::execute("cp", {"-a", from, to}) == 0;
    }

    // Unlike makeOldVersion, this fills the folder as SetUp left it and puts no package in, so
    // that the test can add its own or none.
    void installOld()
    {
        EXPECT_TRUE(writeFile(m_app + "/zav", "old launcher"));
        EXPECT_TRUE(writeFile(m_app + "/assets/loader.html", "old loader"));
        EXPECT_TRUE(writeFile(m_app + "/keep.txt", "not in the package"));
        EXPECT_TRUE(writeFile(m_app + "/settings.ini",
                  "[windowstate]\nwidth=1111\nheight=777\n[program]\nversion_major=1\nversion_minor=0\n"));
    }

    // m_root holds everything a test makes. The paths have no slash at the end, which is why calls
    // to InstallRecovery::pending add one.
    QString m_root, m_app, m_elsewhere;
    // Empty until writeFaultInjection() has been called.
    QString m_faultCounter;
    // The launcher's start runs the install script, which needs the updater beside it.
    bool m_updaterInFolder = false;
};

TEST_F(InstallModesTest, InstallsPackageByRenameAndKeepsLocalSettings)
{
    installOld();
    // The package brings its own [windowstate] with width=5, which must lose to the user's width,
    // and an explicit entry for the assets folder, which is there already.
    ASSERT_TRUE(writeZip(m_app + "/update.zip",
                         {{"zav", "#!/bin/sh\necho new\n", 0755},
                          {"assets/", "", 0755},
                          {"assets/loader.html", "new loader"},
                          {"assets/img/logo.svg", "<svg/>"},
                          {"settings.ini", "[program]\nversion_major=1\nversion_minor=1\n[windowstate]\nwidth=5\n"}}));

    ASSERT_EQ(runMode({"--install"}), 0) << readFile(m_app + "/update.log").toStdString();

    EXPECT_EQ(readFile(m_app + "/zav"), "#!/bin/sh\necho new\n");
    EXPECT_TRUE(QFileInfo(m_app + "/zav").isExecutable());
    EXPECT_EQ(readFile(m_app + "/assets/loader.html"), "new loader");
    EXPECT_EQ(readFile(m_app + "/assets/img/logo.svg"), "<svg/>");
    EXPECT_EQ(readFile(m_app + "/keep.txt"), "not in the package");
    // Traced by section: [program] comes from the package, so version_minor goes from 0 to 1.
    // [windowstate] stays the installed one with 1111 and 777, and the packaged width=5 is
    // dropped.
    EXPECT_EQ(readFile(m_app + "/settings.ini"),
              "[windowstate]\nwidth=1111\nheight=777\n[program]\nversion_major=1\nversion_minor=1\n");
    EXPECT_FALSE(QFile::exists(m_app + "/update.zip")) << "an installed package is removed";
    // These names start with a dot, so without QDir::Hidden the list would be empty whatever the
    // install left behind.
    EXPECT_TRUE(QDir(m_app).entryList({".update-stage.*", ".settings.ini.new.*"}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(readFile(m_app + "/update.log").contains("installed"));
    EXPECT_FALSE(QFile::exists(m_elsewhere + "/zav")) << "nothing lands in the current directory";
}

// The child keeps the installed program file in use for the whole install, so an install that
// opened the file for writing instead of renaming over it would fail here.
TEST_F(InstallModesTest, ReplacesARunningProgramFile)
{
    // Writing into a running executable fails with "text file busy"; a rename over it does not.
    ASSERT_TRUE(QFile::copy("/bin/sleep", m_app + "/zav"));
    const pid_t child = fork();
    if (child == 0) {
        execl(QString(m_app + "/zav").toLocal8Bit().constData(), "zav", "30", nullptr);
        // Reached when the exec failed. _exit ends the child without the exit handlers and buffers
        // it shares with the test program, so nothing of the test runs twice.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The file is busy only once the child runs it.
    ASSERT_TRUE(waitUntil(10000, [&] {
        // Until the exec, /proc names the test program as the child's file; afterwards it names
        // the copied one. The path is compared in canonical form because the kernel reports it
        // with links resolved.
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget() == QFileInfo(m_app + "/zav").canonicalFilePath();
    })) << "the child never ran the program file";
    ASSERT_TRUE(writeZip(m_app + "/update.zip", {{"zav", "#!/bin/sh\n", 0755}}));

    const int code = runMode({"--install"});
    // The child is ended and reaped before the exit code is checked, so a failed assertion leaves
    // no process running from the folder.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_EQ(code, 0) << readFile(m_app + "/update.log").toStdString();
    EXPECT_EQ(readFile(m_app + "/zav"), "#!/bin/sh\n");
}

// A row is a package that the updater must turn down as a whole, given either as entries to zip or
// as raw bytes that are no proper archive.
struct HostileCase
{
    const char *name;
    QList<Entry> entries;
    QByteArray rawPackage; // used instead of entries when set
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

class HostilePackages : public InstallModesTest, public ::testing::WithParamInterface<HostileCase>
{
};

// A refusal has to come before the first change to an installed file. The snapshot is therefore
// taken with the package in place, and afterwards the folder must match it completely, with
// update.zip still there.
TEST_P(HostilePackages, AreRefusedWithoutTouchingInstalledFiles)
{
    const HostileCase &c = GetParam();
    installOld();
    if (c.rawPackage.isEmpty())
        ASSERT_TRUE(writeZip(m_app + "/update.zip", c.entries));
    else
        EXPECT_TRUE(writeFile(m_app + "/update.zip", c.rawPackage));
    const auto before = snapshot(m_app);

    EXPECT_NE(runMode({"--install"}), 0);

    EXPECT_EQ(snapshot(m_app), before) << "installed files changed";
    EXPECT_TRUE(readFile(m_app + "/update.log").contains("refused"));
    // The places where the rows' entries would land. From the app folder "../evil" is the test
    // root's "evil", and so is "assets/../../evil"; "out/evil" gets there too once "out" is a link
    // to "..". The absolute path has its own check in the next line.
    EXPECT_FALSE(QFile::exists(m_root + "/evil"));
    EXPECT_FALSE(QFile::exists("/tmp/zav-unzip-test-evil"));
}

// Where an ordinary "zav" comes before the bad entry, an install that checked entries one at a
// time while moving them in would already have replaced the launcher. The staging row spells its
// path with a leading "./", so comparing the start of the raw name is not enough to catch it.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePackages,
    ::testing::Values(HostileCase{"absolute path", {{"zav", "new"}, {"/tmp/zav-unzip-test-evil", "x"}}, {}},
                      HostileCase{"parent folder", {{"zav", "new"}, {"../evil", "x"}}, {}},
                      HostileCase{"parent folder deeper", {{"zav", "new"}, {"assets/../../evil", "x"}}, {}},
                      HostileCase{"backslash path", {{"zav", "new"}, {"..\\evil", "x"}}, {}},
                      HostileCase{"link out of the folder", {{"zav", "new"}, {"assets/up", "/etc", 0777, true}}, {}},
                      HostileCase{"link then a file through it", {{"out", "..", 0777, true}, {"out/evil", "x"}}, {}},
                      HostileCase{"file over an installed folder", {{"zav", "new"}, {"assets", "a file"}}, {}},
                      HostileCase{"file in the install's backup folder", {{"zav", "new"}, {".update-backup/old/zav", "x"}},
                                  {}},
                      HostileCase{"file in a staging folder", {{"zav", "new"}, {"./.update-stage.x/zav", "x"}}, {}},
                      HostileCase{"the remembered failed version", {{"zav", "new"}, {".update-failed", "9.9\n"}}, {}},
                      HostileCase{"the remembered early close",
                                  {{"zav", "new"}, {".update-closed-early", "9.9 1700000000\n"}}, {}},
                      HostileCase{"not a zip", {}, "this is not a zip archive at all"},
                      HostileCase{"truncated zip", {}, "PK\x03\x04truncated"}),
    NamedRows());

TEST_F(InstallModesTest, NoPackageIsARefusal)
{
    installOld();
    const auto before = snapshot(m_app);
    // Without update.zip the run ends with an error, not with a silent success. The test of the
    // killed installs relies on this when it expects status 1 from a second install that finds
    // nothing left to do.
    EXPECT_NE(runMode({"--install"}), 0);
    EXPECT_EQ(snapshot(m_app), before);
}

// The three texts are whole files. The expected one is compared byte for byte, so the order of the
// sections, the spelling of their headers and the line ends count too.
struct SettingsCase
{
    const char *name;
    QByteArray installed; // empty: no installed settings.ini
    QByteArray packaged;  // empty: the package has no settings.ini
    QByteArray expected;
};

void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.name;
}

class PackagedSettings : public InstallModesTest, public ::testing::WithParamInterface<SettingsCase>
{
};

// The package may set the [program] section and nothing else. This holds whichever of the two
// files is missing or lacks that section, and in each row the install itself has to succeed.
TEST_P(PackagedSettings, GiveOnlyTheirProgramSection)
{
    const SettingsCase &c = GetParam();
    if (!c.installed.isEmpty())
        EXPECT_TRUE(writeFile(m_app + "/settings.ini", c.installed));
    // The launcher is always in the package, so a row without packaged settings is still a valid
    // package.
    QList<Entry> entries{{"zav", "new", 0755}};
    if (!c.packaged.isEmpty())
        entries.append({"settings.ini", c.packaged});
    ASSERT_TRUE(writeZip(m_app + "/update.zip", entries));

    ASSERT_EQ(runMode({"--install"}), 0) << readFile(m_app + "/update.log").toStdString();
    EXPECT_EQ(readFile(m_app + "/settings.ini"), c.expected);
}

// In the row with other letter case, [Program] and its three keys give way to [PROGRAM] with two:
// the header takes the package's spelling, old_key goes, and the section keeps its place before
// [windowstate]. Where the installed file has no such section, it is added at the end. Without a
// packaged [program] the installed text stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, PackagedSettings,
    ::testing::Values(
        SettingsCase{"no installed file", {}, "[program]\nversion_major=2\nversion_minor=0\n",
                     "[program]\nversion_major=2\nversion_minor=0\n"},
        SettingsCase{"installed file without a program section", "[windowstate]\nwidth=800\n",
                     "[program]\nversion_major=1\nversion_minor=1\n",
                     "[windowstate]\nwidth=800\n[program]\nversion_major=1\nversion_minor=1\n"},
        SettingsCase{"section names in other letter case, extra installed keys dropped",
                     "[Program]\nversion_major=1\nversion_minor=0\nold_key=1\n[windowstate]\nheight=600\n",
                     "[PROGRAM]\nversion_major=1\nversion_minor=1\n",
                     "[PROGRAM]\nversion_major=1\nversion_minor=1\n[windowstate]\nheight=600\n"},
        SettingsCase{"package without settings.ini",
                     "[program]\nversion_major=1\nversion_minor=0\n[windowstate]\nwidth=9\n", {},
                     "[program]\nversion_major=1\nversion_minor=0\n[windowstate]\nwidth=9\n"},
        SettingsCase{"package settings without a program section", "[program]\nversion_major=1\nversion_minor=0\n",
                     "[windowstate]\nwidth=1\n", "[program]\nversion_major=1\nversion_minor=0\n"}),
    NamedRows());

// Repeats the measured install once for each of its steps, killing it after that step. Each
// interrupted folder is then taken through two ways out: a recovery in the folder itself, and a
// new install in a copy of it.
TEST_F(InstallModesTest, AnInstallKilledBetweenAnyTwoStepsEndsAsOneWholeVersion)
{
    MeasuredInstall install;
    ASSERT_NO_FATAL_FAILURE(measureInstall(install));
    const auto &[package, oldVersion, newVersion, steps] = install;
    // With a handful of steps the loop would prove little; this fails the test if the counting
    // breaks and reports next to nothing.
    ASSERT_GT(steps, 10);

    int mixed = 0;
    bool finished = false;
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step) + " of " + std::to_string(steps));
        const QString app = m_root + "/killed", rerun = m_root + "/rerun";
        makeOldVersion(app, package);
        ASSERT_EQ(runMode({"--install"}, app, faults(step)), -1) << "the install is killed";
        // Taken before any recovery, to count how many kills really leave a folder that is neither
        // version. Without such mixed folders the rest of the loop would test nothing difficult.
        const auto interrupted = snapshot(app);
        if (interrupted != oldVersion && interrupted != newVersion)
            ++mixed;
        // The copy must be made now, because the recovery below changes the interrupted folder.
        ASSERT_TRUE(copyTree(app, rerun));

        // The recovery alone: the old version, or the new one once the install was marked complete.
        EXPECT_EQ(runMode({"--recover"}, app), 0);
        const auto recovered = snapshot(app);
        if (recovered == newVersion) {
            // Marks that the point of no return has been reached. Since the steps run in order,
            // each later kill must end in the new version too; a rollback after this would mean
            // that the completion mark is not final.
            finished = true;
        } else {
            EXPECT_FALSE(finished) << "rolled back although an earlier interruption was past the point of no return";
            EXPECT_EQ(recovered, oldVersion) << readFile(app + "/update.log").toStdString();
        }
        EXPECT_EQ(runMode({"--recover"}, app), 0);
        // A launcher start may run the recovery again at any time, so running it on a recovered
        // folder must be harmless.
        EXPECT_EQ(snapshot(app), recovered) << "a second recovery changes nothing";

        // The next install: recovers first, then installs the whole new version (nothing left to
        // install when the interrupted one had already finished and removed the package).
        EXPECT_EQ(runMode({"--install"}, rerun), recovered == newVersion ? 1 : 0);
        EXPECT_EQ(snapshot(rerun), newVersion) << readFile(rerun + "/update.log").toStdString();
    }
    // For 25 steps this asks for at least 13 mixed folders, since the division drops the half.
    EXPECT_GT(mixed, steps / 2) << "most interruptions leave the folder part old, part new";
    EXPECT_TRUE(finished);
}

// Nests two interruptions: an install killed after one step, then its recovery killed after one
// step, for the pairs of both. The second recovery has to reach the same version as an undisturbed
// recovery of the same folder.
TEST_F(InstallModesTest, ARecoveryKilledBetweenAnyTwoStepsIsFinishedByTheNextOne)
{
    MeasuredInstall install;
    ASSERT_NO_FATAL_FAILURE(measureInstall(install));
    const auto &[package, oldVersion, newVersion, installSteps] = install;

    int rollbacksKilled = 0;
    const QString interrupted = m_root + "/interrupted", app = m_root + "/recovering";
    // Leaves out the last step, after which the install has nothing more to recover.
    for (int installStep = 1; installStep < installSteps; ++installStep) {
        makeOldVersion(interrupted, package);
        ASSERT_EQ(runMode({"--install"}, interrupted, faults(installStep)), -1);
        // The interrupted folder is kept as a master and each recovery works on a copy, so one
        // killed install serves for all the recovery steps tried on it.
        ASSERT_TRUE(copyTree(interrupted, app));
        ASSERT_EQ(runMode({"--recover"}, app, faults(0)), 0);
        // How long a recovery is depends on where the install was killed, so it is counted anew
        // for each install step. The count has to be read before the next faults() call deletes
        // it.
        const int recoverySteps = faultCalls();
        const auto expected = snapshot(app);
        ASSERT_TRUE(expected == oldVersion || expected == newVersion);
        // Stops one short of the count, so that each kill leaves at least one counted step for the
        // next recovery to do.
        for (int recoveryStep = 1; recoveryStep < recoverySteps; ++recoveryStep) {
            SCOPED_TRACE("install killed after step " + std::to_string(installStep) + ", recovery after step "
                         + std::to_string(recoveryStep) + " of " + std::to_string(recoverySteps));
            ASSERT_TRUE(copyTree(interrupted, app));
            ASSERT_EQ(runMode({"--recover"}, app, faults(recoveryStep)), -1);
            // Counts the kills that hit a rollback, as opposed to those that hit the finishing of
            // a complete install.
            rollbacksKilled += expected == oldVersion ? 1 : 0;
            EXPECT_EQ(runMode({"--recover"}, app), 0);
            EXPECT_EQ(snapshot(app), expected) << readFile(app + "/update.log").toStdString();
        }
    }
    // Asks for more killed rollbacks than the install has steps. If most recoveries had nothing to
    // do, the inner loop would hardly run and the test would pass without showing much.
    EXPECT_GT(rollbacksKilled, installSteps);
}

TEST_F(InstallModesTest, AStepThatFailsRollsTheInstallBackAtOnce)
{
    // Before this, a failed move left the files moved so far in place beside the old rest.
    MeasuredInstall install;
    ASSERT_NO_FATAL_FAILURE(measureInstall(install));
    const auto &[package, oldVersion, newVersion, steps] = install;

    int rolledBack = 0;
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + " of " + std::to_string(steps) + " fails");
        const QString app = m_root + "/failing";
        makeOldVersion(app, package);
        // The step fails but the process lives on, so the install itself has to notice and undo
        // its work; no later recovery helps it in the branch for status 1.
        const int code = runMode({"--install"}, app, faults(0, step));
        const QByteArray log = readFile(app + "/update.log");
        if (code == 1) {
            // The old version's snapshot includes update.zip, so the package must still be there
            // for another try.
            EXPECT_EQ(snapshot(app), oldVersion) << log.toStdString();
            EXPECT_TRUE(log.contains("refused"));
            // Counted and not demanded, because a step that fails before anything was moved needs
            // no rollback to leave the old version whole.
            rolledBack += log.contains("rolled back") ? 1 : 0;
        } else {
            // Past the point of no return only clean-up can fail: the next recovery finishes it, and a
            // package that could not be removed stays.
            EXPECT_EQ(code, 0) << log.toStdString();
            EXPECT_EQ(runMode({"--recover"}, app), 0);
            auto after = snapshot(app);
            // The package may or may not have been removed, depending on which step failed. A
            // snapshot has a second entry for a file's mode, so both entries are taken out before
            // the comparison.
            after.remove("update.zip");
            after.remove("update.zip (mode)");
            EXPECT_EQ(after, newVersion);
        }
    }
    EXPECT_GT(rolledBack, steps / 2);
}

TEST_F(InstallModesTest, ARecoveryWaitsForAnInstallThatIsStillRunning)
{
    // The updater starts the launcher 7 s after the install whether or not it has finished: the
    // launcher's recovery must not roll back an install that is only slow.
    writeFaultInjection();
    const QString package = m_root + "/package.zip";
    ASSERT_TRUE(writeZip(package, nextVersion()));
    // An undisturbed install in a folder of its own supplies the snapshot to compare with at the
    // end.
    const QString clean = m_root + "/clean";
    makeOldVersion(clean, package);
    ASSERT_EQ(runMode({"--install"}, clean), 0);
    const auto newVersion = snapshot(clean);
    makeOldVersion(m_app, package);

    const int pauseAt = 6;
    // Started directly because runMode returns only when its run has ended, and here the install
    // has to stay alive beside the recovery.
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto paused = faults(0, 0, pauseAt);
    for (auto it = paused.begin(); it != paused.end(); ++it)
        env.insert(it.key(), it.value());
    install.setProcessEnvironment(env);
    install.start(ZAV_APP_DIR "/update", {"--install", "--folder", m_app});
    // Waits up to 600 times a tenth of a second, one minute, for the install to arrive at its
    // pause.
    for (int i = 0; i < 600 && faultCalls() < pauseAt; ++i)
        usleep(100000);
    ASSERT_EQ(faultCalls(), pauseAt);
    // Makes sure that the pause lies where a recovery would find work. Without an unfinished
    // install in the folder, the recovery could end at once for a good reason.
    ASSERT_TRUE(InstallRecovery::pending(m_app + "/"));

    QProcess recovery;
    recovery.start(ZAV_APP_DIR "/update", {"--recover", "--folder", m_app});
    // Waiting means blocked on the folder's lock: the kernel lists such a waiter in /proc/locks.
    const auto blockedOnTheLock = [&] {
        const QByteArray pid = QByteArray::number(recovery.processId());
        for (const QByteArray &line : readFile(QStringLiteral("/proc/locks")).split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A waiting lock is listed as, for example, "1: -> FLOCK ADVISORY WRITE 1234 ...".
            // Split at the spaces, field 1 is the arrow and field 5 the waiting process. A
            // holder's line has no arrow, so its fields never match; value() gives an empty text
            // for lines that are too short.
            if (fields.value(1) == "->" && fields.value(5) == pid)
                return true;
        }
        return false;
    };
    // The wait also stops when the recovery ends, so a recovery that ignores the lock fails the
    // test quickly instead of after 30 seconds. The second check then tells the two ways of
    // stopping apart.
    EXPECT_TRUE(waitUntil(30000, [&] { return blockedOnTheLock() || recovery.waitForFinished(0); })
                && blockedOnTheLock())
        << "the recovery does not wait for the install";
    EXPECT_FALSE(recovery.waitForFinished(0)) << "the recovery ended before the install";
    // Lets the paused install go on. This must not come before the recovery was seen waiting, or
    // both could simply run one after the other.
    EXPECT_TRUE(writeFile(m_faultCounter + ".go", ""));

    ASSERT_TRUE(install.waitForFinished(60000));
    EXPECT_EQ(install.exitCode(), 0);
    ASSERT_TRUE(recovery.waitForFinished(60000));
    EXPECT_EQ(recovery.exitCode(), 0);
    // Once the lock is free, the recovery finds a finished install and must leave the new version
    // as it is.
    EXPECT_EQ(snapshot(m_app), newVersion) << readFile(m_app + "/update.log").toStdString();
}

// Each signal reaches an install that waits in the middle of its work. The rollback has to happen
// within that same process, so no recovery is run before the folder is compared.
TEST_F(InstallModesTest, AHangUpInterruptOrTerminateRollsTheInstallBackAtOnce)
{
    // The session ending (or a user's Ctrl+C) must not leave the folder part old, part new until the next
    // launcher start: the install stops at its next step and puts the old version back itself.
    writeFaultInjection();
    const QString package = m_root + "/package.zip";
    ASSERT_TRUE(writeZip(package, nextVersion()));
    const int pauseAt = 9; // files are being moved in
    for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE("signal " + std::to_string(signalNumber));
        makeOldVersion(m_app, package);
        const auto oldVersion = snapshot(m_app);
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const auto paused = faults(0, 0, pauseAt);
        for (auto it = paused.begin(); it != paused.end(); ++it)
            env.insert(it.key(), it.value());
        install.setProcessEnvironment(env);
        install.start(ZAV_APP_DIR "/update", {"--install", "--folder", m_app});
        for (int i = 0; i < 600 && faultCalls() < pauseAt; ++i)
            usleep(100000);
        ASSERT_EQ(faultCalls(), pauseAt);
        // Confirms that the install has already left something to undo; otherwise an unchanged
        // folder would prove nothing.
        ASSERT_TRUE(InstallRecovery::pending(m_app + "/"));

        ::kill(pid_t(install.processId()), signalNumber);
        // Comes after the signal, so that the signal has been sent before the install is allowed
        // to take its next step.
        EXPECT_TRUE(writeFile(m_faultCounter + ".go", ""));

        ASSERT_TRUE(install.waitForFinished(60000));
        // A normal end with status 1 means that the updater handled the signal itself. Dying from
        // it would be reported as a crash and leave the folder half changed.
        EXPECT_EQ(install.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(install.exitCode(), 1);
        EXPECT_EQ(snapshot(m_app), oldVersion) << readFile(m_app + "/update.log").toStdString();
        const QByteArray log = readFile(m_app + "/update.log");
        EXPECT_TRUE(log.contains("refused: interrupted") && log.contains("rolled back")) << log.toStdString();
        QFile::remove(m_app + "/update.log");
    }
}

TEST_F(InstallModesTest, TheLauncherRollsBackAnInterruptedInstallBeforeAnythingElse)
{
    // Set before measureInstall, so that the updater's copy is in both snapshots and in the folder
    // of each round. Setting it later would make the comparisons fail for that file alone.
    m_updaterInFolder = true;
    // The real launcher, stopped right after its start-up checks by a malformed setting (status 2).
    const QByteArray launcher = readFile(ZAV_APP_DIR "/zav");
    ASSERT_FALSE(launcher.isEmpty());
    const QMap<QString, QString> stopEarly{{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}};
    QList<Entry> next = nextVersion();
    next.removeFirst(); // the launcher stays: it is the one under test
    MeasuredInstall install;
    ASSERT_NO_FATAL_FAILURE(measureInstall(install, next, launcher));
    const auto &[package, oldVersion, newVersion, steps] = install;

    int pending = 0;
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step) + " of " + std::to_string(steps));
        const QString app = m_root + "/killed";
        makeOldVersion(app, package, launcher);
        ASSERT_EQ(runMode({"--install"}, app, faults(step)), -1);
        // Asked before the launcher starts, since its start is expected to clear this state.
        if (InstallRecovery::pending(app + "/"))
            ++pending;

        // No recovery is run by hand here: the launcher's own start has to do it. Status 2 shows
        // that the launcher then went on as far as its settings and did not stop at the recovery.
        EXPECT_EQ(runInFolder(app + "/zav", {}, stopEarly), 2);
        const auto started = snapshot(app);
        EXPECT_TRUE(started == oldVersion || started == newVersion) << readFile(app + "/update.log").toStdString();
        EXPECT_FALSE(InstallRecovery::pending(app + "/"));
    }
    // For an install of 20 steps this expects 19 folders with work left, one for each kill but the
    // last.
    EXPECT_EQ(pending, steps - 1) << "only the last step leaves nothing to recover";
}

// A row puts a small script in place of the install script, so the test sees whether and how often
// the launcher calls it without any real recovery taking place.
struct StartCase
{
    const char *name;
    bool backupFolder;
    QByteArray recovery; // stands in for unzip.sh; empty: none
    // One line of arguments for each call; empty when the script must not run.
    QByteArray expectedRuns;
    // Whether the launcher says on its standard error that the install could not be rolled back.
    bool warns;
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class LauncherStart : public InstallModesTest, public ::testing::WithParamInterface<StartCase>
{
};

// Adds its arguments as one line to the file "runs" beside itself. It appends and does not
// overwrite, so a second call would show as a second line.
const QByteArray recordingScript = "#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"$(dirname \"$0\")/runs\"\n";

TEST_P(LauncherStart, RunsTheRecoveryOnlyWhenTheBackupFolderIsThere)
{
    const StartCase &c = GetParam();
    const QByteArray launcher = readFile(ZAV_APP_DIR "/zav");
    ASSERT_FALSE(launcher.isEmpty());
    // SetUp has put the real install script here. It has to go, or the row without any script
    // would still find one.
    QDir(m_app).removeRecursively();
    QDir().mkpath(m_app);
    EXPECT_TRUE(writeFile(m_app + "/zav", launcher));
    QFile::setPermissions(m_app + "/zav", QFile::permissions(m_app + "/zav") | QFileDevice::ExeOwner);
    if (!c.recovery.isEmpty())
        EXPECT_TRUE(writeFile(m_app + "/unzip.sh", c.recovery));
    if (c.backupFolder)
        QDir().mkpath(m_app + "/.update-backup");
    QByteArray errors;

    // The status is 2 in each row, even where the recovery fails or has no script: a start must go
    // on to read its settings in any case.
    EXPECT_EQ(runInFolder(m_app + "/zav", {}, {{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}}, &errors), 2);

    EXPECT_EQ(readFile(m_app + "/runs"), c.expectedRuns);
    EXPECT_EQ(errors.contains("could not be rolled back"), c.warns) << errors.toStdString();
}

// The first two rows use the same script and differ in the backup folder alone, so the folder is
// what decides. In the third the script leaves the folder there and fails; a single "--recover"
// line shows that the launcher does not try again and again.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherStart,
    ::testing::Values(
        StartCase{"normal start", false, recordingScript + "rm -rf \"$(dirname \"$0\")/.update-backup\"\n", "", false},
        StartCase{"backup folder left", true, recordingScript + "rm -rf \"$(dirname \"$0\")/.update-backup\"\n",
                  "--recover\n", false},
        StartCase{"recovery that cannot finish: once, then the start goes on", true, recordingScript + "exit 1\n",
                  "--recover\n", true},
        StartCase{"no install script at all", true, {}, "", true}),
    NamedRows());

TEST_F(InstallModesTest, AfterARollbackTheLauncherGoesOnAsTheProgramFilePutBack)
{
    m_updaterInFolder = true;
    // Killed right after the new launcher was moved in: the new launcher starts, rolls back and must
    // not go on as itself beside the old version's files.
    const QByteArray launcher = readFile(ZAV_APP_DIR "/zav");
    ASSERT_FALSE(launcher.isEmpty());
    // Stands for the old launcher: it records its arguments and ends with 0. The real launcher
    // would end with 2 on the malformed setting, so the status tells which of them went on.
    const QByteArray oldLauncher = "#!/bin/sh\nprintf '%s\\n' \"$*\" >\"$(dirname \"$0\")/old-launcher-ran\"\n";
    writeFaultInjection();
    const QString package = m_root + "/package.zip";
    ASSERT_TRUE(writeZip(package, nextVersion(launcher)));
    bool found = false;
    // The step that moves the launcher in is not known beforehand, so the loop tries one kill
    // after another until it finds it. A run that is not killed has fewer steps than asked for and
    // ends the search; 100 is just an upper bound.
    for (int step = 1; step < 100 && !found; ++step) {
        makeOldVersion(m_app, package, oldLauncher);
        const auto oldVersion = snapshot(m_app);
        if (runMode({"--install"}, m_app, faults(step)) != -1)
            break;
        // Goes on searching while the old launcher is still in place, or when no recovery is
        // pending any more.
        if (readFile(m_app + "/zav") != launcher || !InstallRecovery::pending(m_app + "/"))
            continue;
        found = true;

        EXPECT_EQ(runInFolder(m_app + "/zav", {"--first", "second"}, {{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}}), 0)
            << "the old launcher's status";

        // The arguments of the first start have to reach the launcher put back, in the same order.
        EXPECT_EQ(readFile(m_app + "/old-launcher-ran"), "--first second\n");
        // The record was made by the test's launcher and is in no version, so it must go before
        // the folders are compared.
        QFile::remove(m_app + "/old-launcher-ran");
        EXPECT_EQ(snapshot(m_app), oldVersion);
    }
    EXPECT_TRUE(found) << "no interruption left the new launcher in place";
}

// The updater's install: the new version goes in on trial and the backup of the old one stays.
QMap<QString, QByteArray> withoutTrialFiles(QMap<QString, QByteArray> files)
{
    // Walks over a copy of the keys, so entries can be removed on the way. Names are compared by
    // their beginning, which takes out what lies inside the backup folder as well as the extra
    // entry for a file's mode.
    for (const QString &name : files.keys()) {
        if (name.startsWith(".update-backup") || name.startsWith(".update-failed") || name.startsWith("update.zip") ||
            name.startsWith(".zav.lock") || name.startsWith(".update-closed-early"))
            files.remove(name);
    }
    return files;
}

// Rewrites the trial mark's deadline, the version kept.
void setDeadline(const QString &app, const QByteArray &deadline)
{
    // The mark is "deadline version", so value(1) is the version. With "1700000067 1.1" in the
    // file and a new deadline of 1700000000, the result is "1700000000 1.1".
    const QByteArray version = readFile(app + "/.update-backup/trial").trimmed().split(' ').value(1);
    EXPECT_TRUE(writeFile(app + "/.update-backup/trial", deadline + " " + version + "\n"));
}

// A negative number gives a time gone by: -1 makes a deadline that passed a second ago, which
// saves waiting for a real one.
QByteArray secondsFromNow(qint64 seconds)
{
    return QByteArray::number(QDateTime::currentSecsSinceEpoch() + seconds);
}

TEST_F(InstallModesTest, AnInstallOnTrialKeepsTheOldVersionUntilTheNewOneConfirms)
{
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    // measureInstall has left the new version in m_app, so the folder is set back before the
    // install on trial.
    makeOldVersion(m_app, plain.package);
    // Read before the run, to give the lower bound for the deadline checked below.
    const qint64 started = QDateTime::currentSecsSinceEpoch();

    ASSERT_EQ(runMode({"--install", "--trial", "67", "1.1"}), 0) << readFile(m_app + "/update.log").toStdString();

    const QList<QByteArray> mark = readFile(m_app + "/.update-backup/trial").trimmed().split(' ');
    ASSERT_EQ(mark.size(), 2);
    EXPECT_EQ(mark[1], "1.1");
    // The updater reads the clock at some moment between the start and the check. The deadline
    // must therefore lie between those two times, each with the 67 seconds added.
    EXPECT_GE(mark[0].toLongLong(), started + 67);
    EXPECT_LE(mark[0].toLongLong(), QDateTime::currentSecsSinceEpoch() + 67);
    EXPECT_FALSE(QFile::exists(m_app + "/update.zip"));
    EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), plain.newVersion) << "the new version runs its trial";

    // A launcher start during the trial is the trial run: nothing changes.
    EXPECT_EQ(runMode({"--recover"}), 0);
    EXPECT_TRUE(QFile::exists(m_app + "/.update-backup/trial"));

    // The record of an earlier early close has served its purpose once a version stands.
    EXPECT_TRUE(writeFile(m_app + "/.update-closed-early", "1.1 1700000000\n"));
    EXPECT_EQ(runMode({"--confirm"}), 0);
    // Compared without taking the trial's files out: after the confirmation neither the backup
    // folder nor the record of an early close may be left, as if the version had been installed
    // without a trial.
    EXPECT_EQ(snapshot(m_app), plain.newVersion);
    EXPECT_FALSE(QFile::exists(m_app + "/.update-failed"));
    EXPECT_TRUE(readFile(m_app + "/update.log").contains("install confirmed"));
}

// Ahead keeps the deadline that the install wrote; Past and Unreadable are written over it after
// the install.
enum class Deadline { Ahead, Past, Unreadable };
enum class OtherLauncher { None, HoldsItsLock };
enum class TrialEnd {
    RolledBack, // the old version, whole
    Kept,       // the new version, still on trial
    Reinstalled // the new version, installed again from the package waiting, without a trial
};

// A row is one run on a folder with a version on trial: what the run is asked to do, the state it
// finds, and how the trial must stand afterwards.
struct TrialCase
{
    const char *name;
    QStringList arguments;
    Deadline deadline;
    OtherLauncher launcher;
    bool packageWaiting; // another update.zip is there for the run
    int exitCode;
    TrialEnd end;
    QByteArray remembered; // .update-failed afterwards
};

void PrintTo(const TrialCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrialEnds : public InstallModesTest, public ::testing::WithParamInterface<TrialCase>
{
};

// Installs version 1.1 on trial, changes the folder to the state of the row and runs the mode
// once. The outcome is judged by the program files, the trial mark and the remembered failure
// together.
TEST_P(TrialEnds, RollsBackOnlyWhenTheTrialHasFailed)
{
    const TrialCase &c = GetParam();
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    makeOldVersion(m_app, plain.package);
    ASSERT_EQ(runMode({"--install", "--trial", "67", "1.1"}), 0);
    if (c.deadline == Deadline::Past)
        setDeadline(m_app, secondsFromNow(-1));
    else if (c.deadline == Deadline::Unreadable)
        EXPECT_TRUE(writeFile(m_app + "/.update-backup/trial", "soon\n"));
    // The install on trial has used up its package, so a waiting one has to be put there again.
    if (c.packageWaiting)
        ASSERT_TRUE(QFile::copy(plain.package, m_app + "/update.zip"));
    // Declared outside the condition so that the lock is held during the run and until the test
    // ends. An object inside the block would release it before the updater looks.
    std::unique_ptr<FolderLock> runningLauncher;
    if (c.launcher == OtherLauncher::HoldsItsLock) {
        runningLauncher = std::make_unique<FolderLock>(m_app + "/.zav.lock", 0);
        ASSERT_EQ(runningLauncher->outcome(), FolderLock::Outcome::Held);
    }

    EXPECT_EQ(runMode(c.arguments), c.exitCode) << readFile(m_app + "/update.log").toStdString();

    if (c.end == TrialEnd::RolledBack) {
        // Both sides are filtered because the old version's snapshot has the update.zip which the
        // install on trial has since removed.
        EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(plain.oldVersion));
        EXPECT_FALSE(QFile::exists(m_app + "/.update-backup"));
    } else {
        EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), plain.newVersion);
        // The program files are the same for a version kept and one installed again; the trial
        // mark tells them apart.
        EXPECT_EQ(QFile::exists(m_app + "/.update-backup/trial"), c.end == TrialEnd::Kept);
    }
    EXPECT_EQ(readFile(m_app + "/.update-failed"), c.remembered);
}

// The row with the unreadable deadline remembers nothing: its mark is just "soon", so there is no
// version to name. In the last row the rollback first remembers 1.1 as failed, and the waiting
// package is then installed all the same, without a trial. A launcher holding its lock outweighs a
// deadline that has passed.
INSTANTIATE_TEST_SUITE_P(
    Table, TrialEnds,
    ::testing::Values(
        TrialCase{"the updater rolls back before the deadline", {"--roll-back"}, Deadline::Ahead, OtherLauncher::None,
                  false, 0, TrialEnd::RolledBack, "1.1\n"},
        TrialCase{"a start before the deadline is the trial run", {"--recover"}, Deadline::Ahead, OtherLauncher::None,
                  false, 0, TrialEnd::Kept, ""},
        TrialCase{"a start after the deadline rolls back", {"--recover"}, Deadline::Past, OtherLauncher::None, false, 0,
                  TrialEnd::RolledBack, "1.1\n"},
        TrialCase{"a second start beside the running trial leaves it", {"--recover"}, Deadline::Past,
                  OtherLauncher::HoldsItsLock, false, 0, TrialEnd::Kept, ""},
        TrialCase{"an unreadable deadline counts as past", {"--recover"}, Deadline::Unreadable, OtherLauncher::None,
                  false, 0, TrialEnd::RolledBack, ""},
        TrialCase{"another install is refused during the trial", {"--install"}, Deadline::Ahead, OtherLauncher::None, true, 1,
                  TrialEnd::Kept, ""},
        TrialCase{"another install after the deadline rolls back first", {"--install"}, Deadline::Past, OtherLauncher::None, true,
                  0, TrialEnd::Reinstalled, "1.1\n"}),
    NamedRows());

// After a plain install there is no trial to decide on. Both modes then have to succeed without
// doing anything, because a failure status would look like a rollback gone wrong.
TEST_F(InstallModesTest, ConfirmAndRollBackChangeNothingOutsideATrial)
{
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    for (const char *option : {"--confirm", "--roll-back"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(runMode({option}), 0);
        EXPECT_EQ(snapshot(m_app), plain.newVersion);
    }
}

TEST_F(InstallModesTest, ATrialVersionThatIsNotPlainTextIsRefusedBeforeAnythingChanges)
{
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    // The mark is one line of two words, so a version with a space or a line break would not be
    // read back as it was given. The other two cases are a time that is no number and a version
    // left out.
    for (const QStringList &arguments : {QStringList{"--trial", "67", "1.1 2"}, QStringList{"--trial", "67", "1.1\n2"},
                                          QStringList{"--trial", "soon", "1.1"}, QStringList{"--trial", "67"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        makeOldVersion(m_app, plain.package);
        EXPECT_EQ(runMode(QStringList{"--install"} + arguments), 1);
        // The snapshot includes the package, so the refusal must not use that up either.
        EXPECT_EQ(snapshot(m_app), plain.oldVersion);
    }
}

TEST_F(InstallModesTest, ARollbackOfATrialCutShortIsFinishedByTheNextStartEvenBeforeTheDeadline)
{
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    // Whichever step ends it, the rollback of a trial its user closed early decides as one whole run.
    for (const bool closedEarly : {false, true}) {
        SCOPED_TRACE(closedEarly ? "window closed before a page" : "launcher ended");
        int interrupted = 0;
        for (int step = 1; step < 100; ++step) {
            SCOPED_TRACE("rollback killed after step " + std::to_string(step));
            makeOldVersion(m_app, plain.package);
            ASSERT_EQ(runMode({"--install", "--trial", "67", "1.1"}), 0);
            if (closedEarly)
                EXPECT_TRUE(writeFile(m_app + "/.update-backup/closed-early", ""));
            // Read before the rollback, which removes the backup folder and the mark in it; the
            // record of an early close is expected to carry this same deadline.
            const QByteArray deadline = readFile(m_app + "/.update-backup/trial").split(' ').value(0);
            if (runMode({"--roll-back"}, m_app, faults(step)) != -1)
                break; // the rollback ran to its end before this step
            ++interrupted;
            // The deadline is still about a minute ahead, so a start would normally count as the
            // trial run and change nothing. A rollback that has begun must take precedence, or the
            // folder would stay half old and half new.
            EXPECT_EQ(runMode({"--recover"}), 0);
            EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(plain.oldVersion))
                << readFile(m_app + "/update.log").toStdString();
            EXPECT_FALSE(QFile::exists(m_app + "/.update-backup"));
            // The two records exclude each other. A launcher that ended fails version 1.1; a
            // window closed early records "1.1" with the trial's deadline and leaves the failure
            // empty, wherever the first rollback was cut off.
            EXPECT_EQ(readFile(m_app + "/.update-failed"), closedEarly ? "" : "1.1\n");
            EXPECT_EQ(readFile(m_app + "/.update-closed-early"), closedEarly ? "1.1 " + deadline + "\n" : "");
        }
        // At least four kills must have hit a rollback; a loop that ended at its first step would
        // have checked nothing.
        EXPECT_GT(interrupted, 3);
    }
}

// The launcher leaves "closed-early" in the backup folder when its user closes the window of a version
// on trial before any page: the rollback then gives the version one more chance instead of failing it.
struct EarlyCloseCase
{
    const char *name;
    QStringList arguments;
    Deadline deadline;
    QByteArray recordBefore; // .update-closed-early before the run
    QByteArray failed;       // .update-failed afterwards
    bool recordsThisTrial;   // .update-closed-early afterwards names this trial; otherwise it is as before
};

void PrintTo(const EarlyCloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class EarlyClose : public InstallModesTest, public ::testing::WithParamInterface<EarlyCloseCase>
{
};

// The old version comes back in each row. What differs is whether the new one is remembered as
// failed or gets another chance, and that depends on the version named in the record from before.
TEST_P(EarlyClose, RollsBackAndFailsTheVersionOnlyTheSecondTime)
{
    const EarlyCloseCase &c = GetParam();
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    makeOldVersion(m_app, plain.package);
    // Written before the install, so the record also has to survive the install on trial for the
    // rollback to find it.
    if (!c.recordBefore.isEmpty())
        EXPECT_TRUE(writeFile(m_app + "/.update-closed-early", c.recordBefore));
    ASSERT_EQ(runMode({"--install", "--trial", "67", "1.1"}), 0);
    if (c.deadline == Deadline::Past)
        setDeadline(m_app, secondsFromNow(-1));
    // Read after a possible change by setDeadline, because the record must name the deadline that
    // the rollback finds in the mark.
    const QByteArray deadline = readFile(m_app + "/.update-backup/trial").split(' ').value(0);
    EXPECT_TRUE(writeFile(m_app + "/.update-backup/closed-early", ""));

    EXPECT_EQ(runMode(c.arguments), 0) << readFile(m_app + "/update.log").toStdString();

    EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(plain.oldVersion));
    EXPECT_FALSE(QFile::exists(m_app + "/.update-backup"));
    EXPECT_EQ(readFile(m_app + "/.update-failed"), c.failed);
    // When the version fails, the earlier record is expected unchanged, with its old time and not
    // this trial's.
    EXPECT_EQ(readFile(m_app + "/.update-closed-early"), c.recordsThisTrial ? "1.1 " + deadline + "\n" : c.recordBefore);
    EXPECT_TRUE(readFile(m_app + "/update.log")
                    .contains(c.failed.isEmpty() ? "closed before it showed a page; it will be offered once more"
                                                 : "did not start"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarlyClose,
    ::testing::Values(
        EarlyCloseCase{"the updater rolls back a first early close", {"--roll-back"}, Deadline::Ahead, "", "", true},
        EarlyCloseCase{"a start after the deadline rolls back a first early close", {"--recover"}, Deadline::Past, "",
                       "", true},
        EarlyCloseCase{"a second early close of the version fails it", {"--roll-back"}, Deadline::Ahead,
                       "1.1 1700000000\n", "1.1\n", false},
        EarlyCloseCase{"an early close of another version does not count", {"--roll-back"}, Deadline::Ahead,
                       "1.0 1700000000\n", "", true}),
    NamedRows());

// A row sets the deadline and says which launcher ends up running and whether the trial is still
// open after the start.
struct TrialStartCase
{
    const char *name;
    Deadline deadline;
    bool oldLauncherRuns; // the start went on as the old launcher, put back
    bool trialLeft;
};

void PrintTo(const TrialStartCase &c, std::ostream *os)
{
    *os << c.name;
}

class LauncherStartOnTrial : public InstallModesTest, public ::testing::WithParamInterface<TrialStartCase>
{
};

// Starts the program as a user would, with no updater mode given, and lets the launcher decide
// from the deadline whether to go on as the new version or to put the old one back and hand over
// to it.
TEST_P(LauncherStartOnTrial, IsTheTrialRunBeforeTheDeadlineAndRollsBackAfterIt)
{
    m_updaterInFolder = true;
    // The real launcher is the new version; the old one records that it ran.
    const TrialStartCase &c = GetParam();
    const QByteArray launcher = readFile(ZAV_APP_DIR "/zav");
    ASSERT_FALSE(launcher.isEmpty());
    const QByteArray oldLauncher = "#!/bin/sh\nprintf '%s\\n' \"$*\" >\"$(dirname \"$0\")/old-launcher-ran\"\n";
    const QString package = m_root + "/package.zip";
    ASSERT_TRUE(writeZip(package, nextVersion(launcher)));
    makeOldVersion(m_app, package, oldLauncher);
    const auto oldVersion = snapshot(m_app);
    ASSERT_EQ(runMode({"--install", "--trial", "67", "1.1"}), 0);
    if (c.deadline == Deadline::Past)
        setDeadline(m_app, secondsFromNow(-1));

    // Stopped right after its start-up checks by a malformed setting (status 2), as the old one ends 0.
    EXPECT_EQ(runInFolder(m_app + "/zav", {"--first"}, {{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}}),
              c.oldLauncherRuns ? 0 : 2);

    // The old launcher's record is the proof of which one ran: it holds the argument of this
    // start, or does not exist when the new launcher went on itself.
    EXPECT_EQ(readFile(m_app + "/old-launcher-ran"), c.oldLauncherRuns ? "--first\n" : "");
    EXPECT_EQ(QFile::exists(m_app + "/.update-backup/trial"), c.trialLeft);
    if (c.oldLauncherRuns) {
        // Made by the old launcher's run and not part of the old version, so it is removed before
        // the comparison.
        QFile::remove(m_app + "/old-launcher-ran");
        EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(oldVersion));
        // The version is remembered as failed here, as after a rollback asked for by the updater
        // itself.
        EXPECT_EQ(readFile(m_app + "/.update-failed"), "1.1\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherStartOnTrial,
    ::testing::Values(TrialStartCase{"before the deadline", Deadline::Ahead, false, true},
                      TrialStartCase{"after the deadline", Deadline::Past, true, false}),
    NamedRows());

} // namespace
