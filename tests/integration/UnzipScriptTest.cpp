// The install script, run for real with /bin/sh the way the updater starts it: no arguments, from a
// current directory that is not the program folder. Interruptions come from stand-ins for the
// commands that change files, put first on PATH, which kill the script after a given call.
#include "desktop/FolderLock.h"
#include "update/InstallRecovery.h"
#include "NamedRows.h"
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

// Relative path -> content (or "-> target" for links) of everything in a folder, the logs left out.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        if (rel == "update.log" || rel == "zav.log")
            continue;
        const QFileInfo info(path);
        files[rel] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                     : info.isDir()   ? QByteArray("<dir>")
                                      : readFile(path);
        if (!info.isSymLink())
            files[rel + " (mode)"] = QByteArray::number(int(info.permissions()), 16);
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

    // Runs the script as the updater does (or with the arguments given, in another program folder, with
    // more environment); returns its exit code, -1 when it was killed. The script gets a process group
    // of its own, so a stand-in can kill it with everything it started and nothing else.
    int runScript(const QStringList &arguments = {}, const QString &app = {},
                  const QMap<QString, QString> &environment = {})
    {
        return runInFolder("/bin/sh", QStringList{(app.isEmpty() ? m_app : app) + "/unzip.sh"} + arguments,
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
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(program, arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -2;
        }
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Stand-ins for every command the script changes files with. Each counts its call; the call
    // numbered FAULT_FAIL_AT fails without running, the one numbered FAULT_PAUSE_AT waits for a file
    // "<counter>.go", the one numbered FAULT_KILL_AFTER runs and then kills its whole process group, as
    // "kill -9" would, between two steps.
    void writeFaultInjection()
    {
        static const char *standIn = R"(#!/bin/sh
count=$(($(cat "$FAULT_COUNTER" 2>/dev/null || echo 0) + 1))
echo "$count" >"$FAULT_COUNTER"
[ "$count" != "${FAULT_FAIL_AT:-0}" ] || exit 1
while [ "$count" = "${FAULT_PAUSE_AT:-0}" ] && [ ! -e "$FAULT_COUNTER.go" ]; do
    sleep 0.1
done
REAL "$@"
status=$?
[ "$count" != "${FAULT_KILL_AFTER:-0}" ] || kill -s KILL 0
exit $status
)";
        m_faultBin = m_root + "/faulty-bin";
        m_faultCounter = m_root + "/fault-calls";
        for (const char *command : {"mv", "ln", "cp", "rm", "mkdir", "rmdir"}) {
            const QString real = QStandardPaths::findExecutable(command);
            ASSERT_FALSE(real.isEmpty()) << command;
            const QString file = m_faultBin + "/" + command;
            EXPECT_TRUE(writeFile(file, QByteArray(standIn).replace("REAL", real.toUtf8())));
            QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
        }
    }

    // The environment for one run under the stand-ins; the call count starts again from zero.
    QMap<QString, QString> faults(int killAfter, int failAt = 0, int pauseAt = 0)
    {
        QFile::remove(m_faultCounter);
        QFile::remove(m_faultCounter + ".go");
        return {{"PATH", m_faultBin + ":" + qEnvironmentVariable("PATH")},
                {"FAULT_COUNTER", m_faultCounter},
                {"FAULT_KILL_AFTER", QString::number(killAfter)},
                {"FAULT_FAIL_AT", QString::number(failAt)},
                {"FAULT_PAUSE_AT", QString::number(pauseAt)}};
    }

    // Calls counted since the last faults().
    int faultCalls() const { return readFile(m_faultCounter).trimmed().toInt(); }

    // A package of the next version: a new launcher (or the one given), a new install script, a changed
    // file, a file in a new folder and the version in settings.ini.
    static QList<Entry> nextVersion(const QByteArray &launcher = "new launcher")
    {
        return {{"zav", launcher, 0755},
                {"unzip.sh", readFile(ZAV_SOURCE_DIR "/updater/install/unzip.sh") + "\n# the next version\n", 0755},
                {"assets/loader.html", "new loader"},
                {"assets/img/logo.svg", "<svg/>"},
                {"settings.ini", "[program]\nversion_major=1\nversion_minor=1\n"}};
    }

    // A program folder of the old version (with the launcher given), the package waiting in it.
    void makeOldVersion(const QString &app, const QString &package, const QByteArray &launcher = "old launcher")
    {
        QDir(app).removeRecursively();
        QDir().mkpath(app);
        ASSERT_TRUE(QFile::copy(ZAV_SOURCE_DIR "/updater/install/unzip.sh", app + "/unzip.sh"));
        EXPECT_TRUE(writeFile(app + "/zav", launcher));
        QFile::setPermissions(app + "/zav", QFile::permissions(app + "/zav") | QFileDevice::ExeOwner);
        EXPECT_TRUE(writeFile(app + "/assets/loader.html", "old loader"));
        EXPECT_TRUE(writeFile(app + "/keep.txt", "not in the package"));
        EXPECT_TRUE(writeFile(app + "/settings.ini", "[windowstate]\nwidth=1111\n[program]\nversion_major=1\nversion_minor=0\n"));
        ASSERT_TRUE(QFile::copy(package, app + "/update.zip"));
    }

    // One uninterrupted install under the stand-ins: the package, the folder before and after, and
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
        install.oldVersion = snapshot(m_app);
        ASSERT_EQ(runScript({}, m_app, faults(0)), 0) << readFile(m_app + "/update.log").toStdString();
        install.steps = faultCalls();
        install.newVersion = snapshot(m_app);
    }

    // Hard links stay links within the copy, as a second run would find them.
    static bool copyTree(const QString &from, const QString &to)
    {
        QDir(to).removeRecursively();
        return QProcess::execute("cp", {"-a", from, to}) == 0;
    }

    void installOld()
    {
        EXPECT_TRUE(writeFile(m_app + "/zav", "old launcher"));
        EXPECT_TRUE(writeFile(m_app + "/assets/loader.html", "old loader"));
        EXPECT_TRUE(writeFile(m_app + "/keep.txt", "not in the package"));
        EXPECT_TRUE(writeFile(m_app + "/settings.ini",
                  "[windowstate]\nwidth=1111\nheight=777\n[program]\nversion_major=1\nversion_minor=0\n"));
    }

    QString m_root, m_app, m_elsewhere;
    QString m_faultBin, m_faultCounter;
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
    // The file is busy only once the child runs it.
    ASSERT_TRUE(waitUntil(10000, [&] {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget() == QFileInfo(m_app + "/zav").canonicalFilePath();
    })) << "the child never ran the program file";
    ASSERT_TRUE(writeZip(m_app + "/update.zip", {{"zav", "#!/bin/sh\n", 0755}}));

    const int code = runScript();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_EQ(code, 0) << readFile(m_app + "/update.log").toStdString();
    EXPECT_EQ(readFile(m_app + "/zav"), "#!/bin/sh\n");
}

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

class HostilePackages : public UnzipScriptTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostilePackages, AreRefusedWithoutTouchingInstalledFiles)
{
    const HostileCase &c = GetParam();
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

TEST_F(UnzipScriptTest, NoPackageIsARefusal)
{
    installOld();
    const auto before = snapshot(m_app);
    EXPECT_NE(runScript(), 0);
    EXPECT_EQ(snapshot(m_app), before);
}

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

class PackagedSettings : public UnzipScriptTest, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P(PackagedSettings, GiveOnlyTheirProgramSection)
{
    const SettingsCase &c = GetParam();
    if (!c.installed.isEmpty())
        EXPECT_TRUE(writeFile(m_app + "/settings.ini", c.installed));
    QList<Entry> entries{{"zav", "new", 0755}};
    if (!c.packaged.isEmpty())
        entries.append({"settings.ini", c.packaged});
    ASSERT_TRUE(writeZip(m_app + "/update.zip", entries));

    ASSERT_EQ(runScript(), 0) << readFile(m_app + "/update.log").toStdString();
    EXPECT_EQ(readFile(m_app + "/settings.ini"), c.expected);
}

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

TEST_F(UnzipScriptTest, AnInstallKilledBetweenAnyTwoStepsEndsAsOneWholeVersion)
{
    MeasuredInstall install;
    ASSERT_NO_FATAL_FAILURE(measureInstall(install));
    const auto &[package, oldVersion, newVersion, steps] = install;
    ASSERT_GT(steps, 10);

    int mixed = 0;
    bool finished = false;
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step) + " of " + std::to_string(steps));
        const QString app = m_root + "/killed", rerun = m_root + "/rerun";
        makeOldVersion(app, package);
        ASSERT_EQ(runScript({}, app, faults(step)), -1) << "the stand-in kills the script";
        const auto interrupted = snapshot(app);
        if (interrupted != oldVersion && interrupted != newVersion)
            ++mixed;
        ASSERT_TRUE(copyTree(app, rerun));

        // The recovery alone: the old version, or the new one once the install was marked complete.
        EXPECT_EQ(runScript({"--recover"}, app), 0);
        const auto recovered = snapshot(app);
        if (recovered == newVersion) {
            finished = true;
        } else {
            EXPECT_FALSE(finished) << "rolled back although an earlier interruption was past the point of no return";
            EXPECT_EQ(recovered, oldVersion) << readFile(app + "/update.log").toStdString();
        }
        EXPECT_EQ(runScript({"--recover"}, app), 0);
        EXPECT_EQ(snapshot(app), recovered) << "a second recovery changes nothing";

        // The next install: recovers first, then installs the whole new version (nothing left to
        // install when the interrupted one had already finished and removed the package).
        EXPECT_EQ(runScript({}, rerun), recovered == newVersion ? 1 : 0);
        EXPECT_EQ(snapshot(rerun), newVersion) << readFile(rerun + "/update.log").toStdString();
    }
    EXPECT_GT(mixed, steps / 2) << "most interruptions leave the folder part old, part new";
    EXPECT_TRUE(finished);
}

TEST_F(UnzipScriptTest, ARecoveryKilledBetweenAnyTwoStepsIsFinishedByTheNextOne)
{
    MeasuredInstall install;
    ASSERT_NO_FATAL_FAILURE(measureInstall(install));
    const auto &[package, oldVersion, newVersion, installSteps] = install;

    int rollbacksKilled = 0;
    const QString interrupted = m_root + "/interrupted", app = m_root + "/recovering";
    for (int installStep = 1; installStep < installSteps; ++installStep) {
        makeOldVersion(interrupted, package);
        ASSERT_EQ(runScript({}, interrupted, faults(installStep)), -1);
        ASSERT_TRUE(copyTree(interrupted, app));
        ASSERT_EQ(runScript({"--recover"}, app, faults(0)), 0);
        const int recoverySteps = faultCalls();
        const auto expected = snapshot(app);
        ASSERT_TRUE(expected == oldVersion || expected == newVersion);
        for (int recoveryStep = 1; recoveryStep < recoverySteps; ++recoveryStep) {
            SCOPED_TRACE("install killed after step " + std::to_string(installStep) + ", recovery after step "
                         + std::to_string(recoveryStep) + " of " + std::to_string(recoverySteps));
            ASSERT_TRUE(copyTree(interrupted, app));
            ASSERT_EQ(runScript({"--recover"}, app, faults(recoveryStep)), -1);
            rollbacksKilled += expected == oldVersion ? 1 : 0;
            EXPECT_EQ(runScript({"--recover"}, app), 0);
            EXPECT_EQ(snapshot(app), expected) << readFile(app + "/update.log").toStdString();
        }
    }
    EXPECT_GT(rollbacksKilled, installSteps);
}

TEST_F(UnzipScriptTest, AStepThatFailsRollsTheInstallBackAtOnce)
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
        const int code = runScript({}, app, faults(0, step));
        const QByteArray log = readFile(app + "/update.log");
        if (code == 1) {
            EXPECT_EQ(snapshot(app), oldVersion) << log.toStdString();
            EXPECT_TRUE(log.contains("refused"));
            rolledBack += log.contains("rolled back") ? 1 : 0;
        } else {
            // Past the point of no return only clean-up can fail: the next recovery finishes it, and a
            // package that could not be removed stays.
            EXPECT_EQ(code, 0) << log.toStdString();
            EXPECT_EQ(runScript({"--recover"}, app), 0);
            auto after = snapshot(app);
            after.remove("update.zip");
            after.remove("update.zip (mode)");
            EXPECT_EQ(after, newVersion);
        }
    }
    EXPECT_GT(rolledBack, steps / 2);
}

TEST_F(UnzipScriptTest, ARecoveryWaitsForAnInstallThatIsStillRunning)
{
    // The updater starts the launcher 7 s after the script whether or not it has finished: the
    // launcher's recovery must not roll back an install that is only slow.
    writeFaultInjection();
    const QString package = m_root + "/package.zip";
    ASSERT_TRUE(writeZip(package, nextVersion()));
    const QString clean = m_root + "/clean";
    makeOldVersion(clean, package);
    ASSERT_EQ(runScript({}, clean), 0);
    const auto newVersion = snapshot(clean);
    makeOldVersion(m_app, package);

    const int pauseAt = 6;
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto paused = faults(0, 0, pauseAt);
    for (auto it = paused.begin(); it != paused.end(); ++it)
        env.insert(it.key(), it.value());
    install.setProcessEnvironment(env);
    install.start("/bin/sh", {m_app + "/unzip.sh"});
    for (int i = 0; i < 600 && faultCalls() < pauseAt; ++i)
        usleep(100000);
    ASSERT_EQ(faultCalls(), pauseAt);
    ASSERT_TRUE(InstallRecovery::pending(m_app + "/"));

    QProcess recovery;
    recovery.start("/bin/sh", {m_app + "/unzip.sh", "--recover"});
    // Waiting means blocked on the folder's lock: the kernel lists such a waiter in /proc/locks.
    const auto blockedOnTheLock = [&] {
        const QByteArray locks = readFile(QStringLiteral("/proc/locks"));
        const QString task = QStringLiteral("/proc/%1/task/%1/children").arg(recovery.processId());
        for (const QByteArray &child : readFile(task).split(' ')) {
            for (const QByteArray &line : locks.split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (!child.trimmed().isEmpty() && fields.value(1) == "->" && fields.value(5) == child.trimmed())
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(30000, [&] { return blockedOnTheLock() || recovery.waitForFinished(0); })
                && blockedOnTheLock())
        << "the recovery does not wait for the install";
    EXPECT_FALSE(recovery.waitForFinished(0)) << "the recovery ended before the install";
    EXPECT_TRUE(writeFile(m_faultCounter + ".go", ""));

    ASSERT_TRUE(install.waitForFinished(60000));
    EXPECT_EQ(install.exitCode(), 0);
    ASSERT_TRUE(recovery.waitForFinished(60000));
    EXPECT_EQ(recovery.exitCode(), 0);
    EXPECT_EQ(snapshot(m_app), newVersion) << readFile(m_app + "/update.log").toStdString();
}

TEST_F(UnzipScriptTest, TheLauncherRollsBackAnInterruptedInstallBeforeAnythingElse)
{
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
        ASSERT_EQ(runScript({}, app, faults(step)), -1);
        if (InstallRecovery::pending(app + "/"))
            ++pending;

        EXPECT_EQ(runInFolder(app + "/zav", {}, stopEarly), 2);
        const auto started = snapshot(app);
        EXPECT_TRUE(started == oldVersion || started == newVersion) << readFile(app + "/update.log").toStdString();
        EXPECT_FALSE(InstallRecovery::pending(app + "/"));
    }
    EXPECT_EQ(pending, steps - 1) << "only the last step leaves nothing to recover";
}

struct StartCase
{
    const char *name;
    bool backupFolder;
    QByteArray recovery; // stands in for unzip.sh; empty: none
    QByteArray expectedRuns;
    bool warns;
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class LauncherStart : public UnzipScriptTest, public ::testing::WithParamInterface<StartCase>
{
};

const QByteArray recordingScript = "#!/bin/sh\nprintf '%s\\n' \"$*\" >>\"$(dirname \"$0\")/runs\"\n";

TEST_P(LauncherStart, RunsTheRecoveryOnlyWhenTheBackupFolderIsThere)
{
    const StartCase &c = GetParam();
    const QByteArray launcher = readFile(ZAV_APP_DIR "/zav");
    ASSERT_FALSE(launcher.isEmpty());
    QDir(m_app).removeRecursively();
    QDir().mkpath(m_app);
    EXPECT_TRUE(writeFile(m_app + "/zav", launcher));
    QFile::setPermissions(m_app + "/zav", QFile::permissions(m_app + "/zav") | QFileDevice::ExeOwner);
    if (!c.recovery.isEmpty())
        EXPECT_TRUE(writeFile(m_app + "/unzip.sh", c.recovery));
    if (c.backupFolder)
        QDir().mkpath(m_app + "/.update-backup");
    QByteArray errors;

    EXPECT_EQ(runInFolder(m_app + "/zav", {}, {{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}}, &errors), 2);

    EXPECT_EQ(readFile(m_app + "/runs"), c.expectedRuns);
    EXPECT_EQ(errors.contains("could not be rolled back"), c.warns) << errors.toStdString();
}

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

TEST_F(UnzipScriptTest, AfterARollbackTheLauncherGoesOnAsTheProgramFilePutBack)
{
    // Killed right after the new launcher was moved in: the new launcher starts, rolls back and must
    // not go on as itself beside the old version's files.
    const QByteArray launcher = readFile(ZAV_APP_DIR "/zav");
    ASSERT_FALSE(launcher.isEmpty());
    const QByteArray oldLauncher = "#!/bin/sh\nprintf '%s\\n' \"$*\" >\"$(dirname \"$0\")/old-launcher-ran\"\n";
    writeFaultInjection();
    const QString package = m_root + "/package.zip";
    ASSERT_TRUE(writeZip(package, nextVersion(launcher)));
    bool found = false;
    for (int step = 1; step < 100 && !found; ++step) {
        makeOldVersion(m_app, package, oldLauncher);
        const auto oldVersion = snapshot(m_app);
        if (runScript({}, m_app, faults(step)) != -1)
            break;
        if (readFile(m_app + "/zav") != launcher || !InstallRecovery::pending(m_app + "/"))
            continue;
        found = true;

        EXPECT_EQ(runInFolder(m_app + "/zav", {"--first", "second"}, {{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}}), 0)
            << "the old launcher's status";

        EXPECT_EQ(readFile(m_app + "/old-launcher-ran"), "--first second\n");
        QFile::remove(m_app + "/old-launcher-ran");
        EXPECT_EQ(snapshot(m_app), oldVersion);
    }
    EXPECT_TRUE(found) << "no interruption left the new launcher in place";
}

// The updater's install: the new version goes in on trial and the backup of the old one stays.
QMap<QString, QByteArray> withoutTrialFiles(QMap<QString, QByteArray> files)
{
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
    const QByteArray version = readFile(app + "/.update-backup/trial").trimmed().split(' ').value(1);
    EXPECT_TRUE(writeFile(app + "/.update-backup/trial", deadline + " " + version + "\n"));
}

QByteArray secondsFromNow(qint64 seconds)
{
    return QByteArray::number(QDateTime::currentSecsSinceEpoch() + seconds);
}

TEST_F(UnzipScriptTest, AnInstallOnTrialKeepsTheOldVersionUntilTheNewOneConfirms)
{
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    makeOldVersion(m_app, plain.package);
    const qint64 started = QDateTime::currentSecsSinceEpoch();

    ASSERT_EQ(runScript({"--trial", "67", "1.1"}), 0) << readFile(m_app + "/update.log").toStdString();

    const QList<QByteArray> mark = readFile(m_app + "/.update-backup/trial").trimmed().split(' ');
    ASSERT_EQ(mark.size(), 2);
    EXPECT_EQ(mark[1], "1.1");
    EXPECT_GE(mark[0].toLongLong(), started + 67);
    EXPECT_LE(mark[0].toLongLong(), QDateTime::currentSecsSinceEpoch() + 67);
    EXPECT_FALSE(QFile::exists(m_app + "/update.zip"));
    EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), plain.newVersion) << "the new version runs its trial";

    // A launcher start during the trial is the trial run: nothing changes.
    EXPECT_EQ(runScript({"--recover"}), 0);
    EXPECT_TRUE(QFile::exists(m_app + "/.update-backup/trial"));

    // The record of an earlier early close has served its purpose once a version stands.
    EXPECT_TRUE(writeFile(m_app + "/.update-closed-early", "1.1 1700000000\n"));
    EXPECT_EQ(runScript({"--confirm"}), 0);
    EXPECT_EQ(snapshot(m_app), plain.newVersion);
    EXPECT_FALSE(QFile::exists(m_app + "/.update-failed"));
    EXPECT_TRUE(readFile(m_app + "/update.log").contains("install confirmed"));
}

enum class Deadline { Ahead, Past, Unreadable };
enum class OtherLauncher { None, HoldsItsLock };
enum class TrialEnd {
    RolledBack, // the old version, whole
    Kept,       // the new version, still on trial
    Reinstalled // the new version, installed again from the package waiting, without a trial
};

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

class TrialEnds : public UnzipScriptTest, public ::testing::WithParamInterface<TrialCase>
{
};

TEST_P(TrialEnds, RollsBackOnlyWhenTheTrialHasFailed)
{
    const TrialCase &c = GetParam();
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    makeOldVersion(m_app, plain.package);
    ASSERT_EQ(runScript({"--trial", "67", "1.1"}), 0);
    if (c.deadline == Deadline::Past)
        setDeadline(m_app, secondsFromNow(-1));
    else if (c.deadline == Deadline::Unreadable)
        EXPECT_TRUE(writeFile(m_app + "/.update-backup/trial", "soon\n"));
    if (c.packageWaiting)
        ASSERT_TRUE(QFile::copy(plain.package, m_app + "/update.zip"));
    std::unique_ptr<FolderLock> runningLauncher;
    if (c.launcher == OtherLauncher::HoldsItsLock) {
        runningLauncher = std::make_unique<FolderLock>(m_app + "/.zav.lock", 0);
        ASSERT_EQ(runningLauncher->outcome(), FolderLock::Outcome::Held);
    }

    EXPECT_EQ(runScript(c.arguments), c.exitCode) << readFile(m_app + "/update.log").toStdString();

    if (c.end == TrialEnd::RolledBack) {
        EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(plain.oldVersion));
        EXPECT_FALSE(QFile::exists(m_app + "/.update-backup"));
    } else {
        EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), plain.newVersion);
        EXPECT_EQ(QFile::exists(m_app + "/.update-backup/trial"), c.end == TrialEnd::Kept);
    }
    EXPECT_EQ(readFile(m_app + "/.update-failed"), c.remembered);
}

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
        TrialCase{"another install is refused during the trial", {}, Deadline::Ahead, OtherLauncher::None, true, 1,
                  TrialEnd::Kept, ""},
        TrialCase{"another install after the deadline rolls back first", {}, Deadline::Past, OtherLauncher::None, true,
                  0, TrialEnd::Reinstalled, "1.1\n"}),
    NamedRows());

TEST_F(UnzipScriptTest, ConfirmAndRollBackChangeNothingOutsideATrial)
{
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    for (const char *option : {"--confirm", "--roll-back"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(runScript({option}), 0);
        EXPECT_EQ(snapshot(m_app), plain.newVersion);
    }
}

TEST_F(UnzipScriptTest, ATrialVersionThatIsNotPlainTextIsRefusedBeforeAnythingChanges)
{
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    for (const QStringList &arguments : {QStringList{"--trial", "67", "1.1 2"}, QStringList{"--trial", "67", "1.1\n2"},
                                          QStringList{"--trial", "soon", "1.1"}, QStringList{"--trial", "67"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        makeOldVersion(m_app, plain.package);
        EXPECT_EQ(runScript(arguments), 1);
        EXPECT_EQ(snapshot(m_app), plain.oldVersion);
    }
}

TEST_F(UnzipScriptTest, ARollbackOfATrialCutShortIsFinishedByTheNextStartEvenBeforeTheDeadline)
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
            ASSERT_EQ(runScript({"--trial", "67", "1.1"}), 0);
            if (closedEarly)
                EXPECT_TRUE(writeFile(m_app + "/.update-backup/closed-early", ""));
            const QByteArray deadline = readFile(m_app + "/.update-backup/trial").split(' ').value(0);
            if (runScript({"--roll-back"}, m_app, faults(step)) != -1)
                break; // the rollback ran to its end before this step
            ++interrupted;
            EXPECT_EQ(runScript({"--recover"}), 0);
            EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(plain.oldVersion))
                << readFile(m_app + "/update.log").toStdString();
            EXPECT_FALSE(QFile::exists(m_app + "/.update-backup"));
            EXPECT_EQ(readFile(m_app + "/.update-failed"), closedEarly ? "" : "1.1\n");
            EXPECT_EQ(readFile(m_app + "/.update-closed-early"), closedEarly ? "1.1 " + deadline + "\n" : "");
        }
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

class EarlyClose : public UnzipScriptTest, public ::testing::WithParamInterface<EarlyCloseCase>
{
};

TEST_P(EarlyClose, RollsBackAndFailsTheVersionOnlyTheSecondTime)
{
    const EarlyCloseCase &c = GetParam();
    MeasuredInstall plain;
    ASSERT_NO_FATAL_FAILURE(measureInstall(plain));
    makeOldVersion(m_app, plain.package);
    if (!c.recordBefore.isEmpty())
        EXPECT_TRUE(writeFile(m_app + "/.update-closed-early", c.recordBefore));
    ASSERT_EQ(runScript({"--trial", "67", "1.1"}), 0);
    if (c.deadline == Deadline::Past)
        setDeadline(m_app, secondsFromNow(-1));
    const QByteArray deadline = readFile(m_app + "/.update-backup/trial").split(' ').value(0);
    EXPECT_TRUE(writeFile(m_app + "/.update-backup/closed-early", ""));

    EXPECT_EQ(runScript(c.arguments), 0) << readFile(m_app + "/update.log").toStdString();

    EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(plain.oldVersion));
    EXPECT_FALSE(QFile::exists(m_app + "/.update-backup"));
    EXPECT_EQ(readFile(m_app + "/.update-failed"), c.failed);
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

class LauncherStartOnTrial : public UnzipScriptTest, public ::testing::WithParamInterface<TrialStartCase>
{
};

TEST_P(LauncherStartOnTrial, IsTheTrialRunBeforeTheDeadlineAndRollsBackAfterIt)
{
    // The real launcher is the new version; the old one records that it ran.
    const TrialStartCase &c = GetParam();
    const QByteArray launcher = readFile(ZAV_APP_DIR "/zav");
    ASSERT_FALSE(launcher.isEmpty());
    const QByteArray oldLauncher = "#!/bin/sh\nprintf '%s\\n' \"$*\" >\"$(dirname \"$0\")/old-launcher-ran\"\n";
    const QString package = m_root + "/package.zip";
    ASSERT_TRUE(writeZip(package, nextVersion(launcher)));
    makeOldVersion(m_app, package, oldLauncher);
    const auto oldVersion = snapshot(m_app);
    ASSERT_EQ(runScript({"--trial", "67", "1.1"}), 0);
    if (c.deadline == Deadline::Past)
        setDeadline(m_app, secondsFromNow(-1));

    // Stopped right after its start-up checks by a malformed setting (status 2), as the old one ends 0.
    EXPECT_EQ(runInFolder(m_app + "/zav", {"--first"}, {{"ZAV_PRIMARY_PORTAL_URL", "not-a-url"}}),
              c.oldLauncherRuns ? 0 : 2);

    EXPECT_EQ(readFile(m_app + "/old-launcher-ran"), c.oldLauncherRuns ? "--first\n" : "");
    EXPECT_EQ(QFile::exists(m_app + "/.update-backup/trial"), c.trialLeft);
    if (c.oldLauncherRuns) {
        QFile::remove(m_app + "/old-launcher-ran");
        EXPECT_EQ(withoutTrialFiles(snapshot(m_app)), withoutTrialFiles(oldVersion));
        EXPECT_EQ(readFile(m_app + "/.update-failed"), "1.1\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherStartOnTrial,
    ::testing::Values(TrialStartCase{"before the deadline", Deadline::Ahead, false, true},
                      TrialStartCase{"after the deadline", Deadline::Past, true, false}),
    NamedRows());

} // namespace
