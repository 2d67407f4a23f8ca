// An update whose new version does not start, with the real programs: the launcher 1.0 from a fresh
// program folder, its updater offering a signed package of 1.1 from a local update server, a click on
// the offer, the install, and then a 1.1 that cannot show a page. The previous version must run again
// by the end of the trial the install marked, the folder as it was before (the remembered version, the logs, the
// browser's own storage and the run locks aside), 1.1 no longer offered and 1.2 offered again. With a
// report address in the policy, the rollback reaches it as one event: at once, or, when the address is
// down at that moment, at the updater's next start.
#include "FolderPrograms.h"
#include "FreePort.h"
#include "HeldProcess.h"
#include "LauncherRun.h"
#include "NamedRows.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

#include <csignal>

namespace {
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

// Relative path -> content of every file of the program folder that an install or a rollback may
// touch. Left out: the logs, the remembered versions, the browser's storage (written by every
// launcher run, the previous version's included), and the run locks (empty files made by each run).
QMap<QString, QByteArray> installedFiles(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (name.endsWith(".log") || name.endsWith(".log.1") || name == ".update-failed" ||
            name == ".update-closed-early" || name.startsWith("appdata/") || name == ".zav.lock" ||
            name == ".update.lock")
            continue;
        files[name] = readFile(path);
        files[name + " (mode)"] = QByteArray::number(int(QFileInfo(path).permissions()), 16);
    }
    return files;
}

QStringList differences(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines << "gone: " + it.key();
        else if (after.value(it.key()) != it.value())
            lines << "changed: " + it.key();
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            lines << "new: " + it.key();
    }
    return lines;
}

// What a package of 1.1 does to the launcher.
enum class BadLauncher {
    ExitsAtOnce, // a script that exits 1
    ShowsNothing, // a script that sleeps: no window, no page
    DiesAfterItsRecovery, // the real launcher beside a qt.conf that sends Qt to a missing plugin folder
};

class UpdateRollbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(launcher.prepared()) << launcher.folder().toStdString();
        m_work = freshWorkFolder("update-rollback");
        launcher.writeSettings(1, 0);
        ASSERT_TRUE(launcher.writeProgram("pdf", "#!/bin/sh\n"));
        m_pristine = m_work + "/pristine";
        ASSERT_EQ(QProcess::execute("cp", {"-a", QDir::cleanPath(launcher.folder()), m_pristine}), 0);

        run("minisign", {"-G", "-W", "-p", m_work + "/key.pub", "-s", m_work + "/key.sec"});
        const QByteArray publicKey = readFile(m_work + "/key.pub").split('\n').value(1);
        ASSERT_FALSE(publicKey.isEmpty()) << "minisign made no key";

        const TestCertificates certificates = TestCertificates::make();
        QJsonObject page = htmlPage("<!doctype html><title>Viewer login</title><p>login</p>");
        if (m_loginPageStalls)
            page.insert("stall", true);
        m_portal = startPortal(certificates, page, 204);
        // The manifest is read from its file at each request, so the test changes what is published.
        m_manifest = m_work + "/upd.json";
        writeFile(m_manifest, "{\"status\": \"404\"}\n");
        m_updates = std::make_unique<TestServer>(QJsonObject{
            {"routes", QJsonObject{{"/upd.json", QJsonObject{{"body_file", m_manifest}}},
                                   {"/update-1.1.zip", QJsonObject{{"body_file", m_work + "/1.1/update.zip"}}},
                                   {"/update-1.2.zip", QJsonObject{{"body_file", m_work + "/1.2/update.zip"}}}}},
            {"default", QJsonObject{{"status", 404}}}});
        ASSERT_TRUE(m_portal->isRunning() && m_updates->isRunning());
        launcher.pointEndpointsAt(m_portal->url(), m_updates->url(), certificates.caFile);
        launcher.setEnvironment("ZAV_UPDATE_PUBLIC_KEY", QString::fromLatin1(publicKey));
    }

    // A signed package of version from the pristine folder, changed by change first.
    void makePackage(const QString &version, const std::function<void(const QString &from)> &change)
    {
        const QString from = m_work + "/from-" + version;
        ASSERT_EQ(QProcess::execute("cp", {"-a", m_pristine, from}), 0);
        change(from);
        int code = 0;
        const QString made =
            run(ZAV_SOURCE_DIR "/tools/make-update",
                {"--from", from, "--version", version, "--url", m_updates->url("/update-" + version + ".zip"),
                 "--secret-key", m_work + "/key.sec", "--public-key", m_work + "/key.pub", "--out", m_work + "/" + version},
                &code);
        ASSERT_EQ(code, 0) << made.toStdString();
    }

    void makeBadPackage(BadLauncher bad)
    {
        const QString hungPidFile = m_work + "/hung.pid";
        makePackage("1.1", [bad, hungPidFile](const QString &from) {
            const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther;
            switch (bad) {
            case BadLauncher::ExitsAtOnce:
                QFile::remove(from + "/zav");
                writeFile(from + "/zav", "#!/bin/sh\nexit 1\n", executable);
                break;
            case BadLauncher::ShowsNothing:
                // Its process id goes outside the program folder, which must end as it was.
                QFile::remove(from + "/zav");
                writeFile(from + "/zav", "#!/bin/sh\necho $$ >\"" + QFile::encodeName(hungPidFile) + "\"\nexec sleep 600\n",
                          executable);
                break;
            case BadLauncher::DiesAfterItsRecovery:
                writeFile(from + "/qt.conf", "[Paths]\nPlugins = no-such-plugin-folder\n");
                break;
            }
        });
    }

    void publish(const QString &version)
    {
        ASSERT_TRUE(QFile::exists(m_work + "/" + version + "/upd.json"));
        // Renamed into place: the server never reads half a manifest.
        QFile::remove(m_manifest + ".new");
        ASSERT_TRUE(QFile::copy(m_work + "/" + version + "/upd.json", m_manifest + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(m_manifest + ".new").constData(), QFile::encodeName(m_manifest).constData()), 0);
    }

    QString updateLog() const { return QString::fromUtf8(launcher.readFile("update.log")); }
    QString logs() const
    {
        return "update.log:\n" + updateLog() + "\nzav.log:\n" + QString::fromUtf8(launcher.readFile("zav.log"));
    }

    // A visible window titled exactly so; 0 while there is none.
    TopLevelWindows::WindowId visibleWindow(const QString &title) const
    {
        for (const TopLevelWindows::WindowId w : windows.windowsTitled(title)) {
            if (windows.isViewable(w))
                return w;
        }
        return 0;
    }

    // The launcher 1.0 starts, its updater offers 1.1, and the offer's button is clicked.
    void acceptTheOffer()
    {
        ASSERT_TRUE(launcher.start());
        ASSERT_TRUE(waitUntil(60000, [&] { return visibleWindow("ZAV Launcher 1.0") != 0; }))
            << windows.allTitles().join(" | ").toStdString();
        TopLevelWindows::WindowId offer = 0;
        ASSERT_TRUE(waitUntil(60000, [&] { return (offer = visibleWindow("ZAV Updator")) != 0; })) << logs().toStdString();
        // The offer fades in to 252 of 255 and stops there: laid out and taking clicks.
        ASSERT_TRUE(waitUntil(15000, [&] { return windows.opacity(offer) == 252; }))
            << "opacity " << windows.opacity(offer);
        m_before = installedFiles(launcher.folder());
        // Found now: once the install has replaced its program file, it no longer runs one of the folder.
        m_updaters = launcher.programsOfFolder("update");
        windows.sendClick(offer, 191, 148);
    }

    // The time (ms since the epoch) at which the install finished with 1.1 on trial.
    qint64 installedOnTrial()
    {
        qint64 at = 0;
        waitUntil(60000, [&] {
            if (updateLog().contains("the previous version is kept until version 1.1 has started"))
                at = nowMs();
            return at != 0;
        }, 20);
        return at;
    }

    // The previous version's launcher runs: the real program, the folder's zav as it was before.
    bool previousVersionRuns() const
    {
        return launcher.readFile("zav") == m_before.value("zav") && !launcher.programsOfFolder("zav").isEmpty();
    }

    // After the rollback: the previous version's window, the folder as before, 1.1 remembered and no
    // longer offered, 1.2 offered.
    // beforeTheNextUpdater runs once the previous version's own updater has ended, before the test
    // starts one more; whileItRuns once that one offers 1.2.
    void expectThePreviousVersionBackAndOnlyALaterOneOffered(const std::function<void()> &beforeTheNextUpdater = {},
                                                             const std::function<void()> &whileItRuns = {})
    {
        ASSERT_TRUE(waitUntil(60000, [&] { return visibleWindow("ZAV Launcher 1.0") != 0; }))
            << windows.allTitles().join(" | ").toStdString() << "\n" << logs().toStdString();
        EXPECT_EQ(launcher.readFile(".update-failed"), "1.1\n");
        EXPECT_FALSE(QFile::exists(launcher.folder() + ".update-backup"));
        // Its updater asks the manifest, which still offers 1.1, and offers nothing.
        ASSERT_TRUE(waitUntil(60000, [&] {
            return updateLog().contains("the server has 1.1 - not offered: it failed to start here");
        })) << logs().toStdString();
        ASSERT_TRUE(waitUntil(30000, [&] { return launcher.programsOfFolder("update").isEmpty(); }));
        EXPECT_EQ(visibleWindow("ZAV Updator"), 0u);
        EXPECT_EQ(differences(m_before, installedFiles(launcher.folder())), QStringList())
            << "settings.ini before:\n" << m_before.value("settings.ini").toStdString();

        ASSERT_NO_FATAL_FAILURE(makePackage("1.2", [](const QString &) {}));
        ASSERT_NO_FATAL_FAILURE(publish("1.2"));
        if (beforeTheNextUpdater)
            beforeTheNextUpdater();
        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {QStringLiteral("ZAV_TEST_POLICY_FILE"), QStringLiteral("XDG_STATE_HOME")}) {
            if (!m_fleetEnvironment.value(name).isEmpty())
                environment.insert(name, m_fleetEnvironment.value(name));
        }
        environment.insert("ZAV_UPDATE_MANIFEST_URL", m_updates->url("/upd.json"));
        environment.insert("ZAV_UPDATE_PUBLIC_KEY", QString::fromLatin1(readFile(m_work + "/key.pub").split('\n').value(1)));
        updater.setProcessEnvironment(environment);
        updater.start(launcher.folder() + "update", {});
        EXPECT_TRUE(waitUntil(60000, [&] { return visibleWindow("ZAV Updator") != 0; })) << logs().toStdString();
        EXPECT_TRUE(updateLog().contains("the server has 1.2 - offered")) << logs().toStdString();
        if (whileItRuns)
            whileItRuns();
        updater.kill();
        updater.waitForFinished(10000);
    }

    // A policy with a report address on reportPort of 127.0.0.1, and a state folder of this test's own
    // for the desk's id and kept reports; both reach every program the launcher starts.
    void reportTo(int reportPort)
    {
        const QString policyFolder = m_work + "/policy";
        ASSERT_TRUE(QDir().mkpath(policyFolder));
        QFile(policyFolder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        ASSERT_TRUE(writeFile(policyFolder + "/policy.ini",
                              QStringLiteral("[report]\nurl=http://127.0.0.1:%1/report\n").arg(reportPort).toUtf8(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        m_fleetEnvironment["ZAV_TEST_POLICY_FILE"] = policyFolder + "/policy.ini";
        m_fleetEnvironment["XDG_STATE_HOME"] = m_work + "/state";
        for (auto it = m_fleetEnvironment.cbegin(); it != m_fleetEnvironment.cend(); ++it)
            launcher.setEnvironment(it.key(), it.value());
    }

    std::unique_ptr<TestServer> startReportAddress(int port)
    {
        return std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/report", QJsonObject{{"status", 204}}}}}}, TestServer::Tls{},
            QStringLiteral("127.0.0.1"), port);
    }

    QString deskId() const { return QString::fromLatin1(readFile(m_work + "/state/zav/desk-id").trimmed()); }

    // The POSTs the report address received, each the event it carried.
    static QList<QJsonObject> reportedEvents(const TestServer &server)
    {
        QList<QJsonObject> events;
        for (const QJsonObject &request : server.requests()) {
            if (request.value("method").toString() == "POST")
                events << QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
        }
        return events;
    }

    // Exactly the six fields of a rollback of 1.0 to 1.1 from this desk, for reason, stamped during
    // the test.
    void expectTheOneEvent(const QList<QJsonObject> &events, const QString &reason, qint64 startedMs)
    {
        ASSERT_EQ(events.size(), 1) << logs().toStdString();
        const QJsonObject &event = events.first();
        EXPECT_EQ(event.keys(), (QStringList{"desk", "from", "outcome", "reason", "time", "to"}));
        EXPECT_EQ(event.value("desk").toString(), deskId());
        EXPECT_EQ(deskId().size(), 32);
        EXPECT_EQ(event.value("from").toString(), "1.0");
        EXPECT_EQ(event.value("to").toString(), "1.1");
        EXPECT_EQ(event.value("outcome").toString(), "rolled_back");
        EXPECT_EQ(event.value("reason").toString(), reason);
        const QString time = event.value("time").toString();
        EXPECT_TRUE(time.endsWith('Z')) << time.toStdString();
        const QDateTime at = QDateTime::fromString(time, Qt::ISODate);
        EXPECT_GE(at.toMSecsSinceEpoch(), startedMs - 1000) << time.toStdString();
        EXPECT_LE(at.toMSecsSinceEpoch(), nowMs() + 1000) << time.toStdString();
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun launcher{QStringLiteral("update-rollback")};
    QString m_work, m_pristine, m_manifest;
    std::unique_ptr<TestServer> m_portal, m_updates;
    QMap<QString, QByteArray> m_before;
    QList<pid_t> m_updaters; // the updater that offered the update
    QMap<QString, QString> m_fleetEnvironment; // the report's policy and the desk's state folder, once set
    bool m_loginPageStalls = false; // the portal never answers for its login page: no launcher shows a page
};

// The report address when the rollback happens.
enum class ReportAddress { Up, DownUntilTheNextStart };

struct BadCase
{
    const char *name;
    BadLauncher bad;
    const char *reason; // in update.log
    ReportAddress address;
    const char *reportReason; // the event's "reason"
};

void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadVersion : public UpdateRollbackTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(BadVersion, IsRolledBackThePreviousVersionRunsAgainAndTheRollbackIsReported)
{
    const qint64 startedMs = nowMs();
    const int reportPort = freePort();
    ASSERT_NE(reportPort, 0);
    ASSERT_NO_FATAL_FAILURE(reportTo(reportPort));
    std::unique_ptr<TestServer> reports;
    if (GetParam().address == ReportAddress::Up) {
        reports = startReportAddress(reportPort);
        ASSERT_TRUE(reports->isRunning());
    }
    ASSERT_NO_FATAL_FAILURE(makeBadPackage(GetParam().bad));
    ASSERT_NO_FATAL_FAILURE(publish("1.1"));
    ASSERT_NO_FATAL_FAILURE(acceptTheOffer());

    const qint64 installed = installedOnTrial();
    ASSERT_NE(installed, 0) << logs().toStdString();
    // The trial's end as the install marked it, whatever the machine's load until then.
    const qint64 deadlineMs = launcher.readFile(".update-backup/trial").split(' ').value(0).toLongLong() * 1000;
    ASSERT_GT(deadlineMs, installed) << logs().toStdString();
    ASSERT_TRUE(waitUntil(int(deadlineMs + 60000 - nowMs()), [&] { return previousVersionRuns(); }, 100))
        << logs().toStdString();
    const qint64 back = nowMs();
    std::cout << "[ figures ] the previous version runs " << back - installed << " ms after the install, "
              << back - deadlineMs << " ms after the trial's deadline" << std::endl;
    // By the trial's end: the updater's last look at the trial falls on its deadline; the previous
    // launcher then starts within moments. A version left running past its trial gets no second one.
    EXPECT_LE(back, deadlineMs + 10000);
    EXPECT_TRUE(updateLog().contains(QLatin1String("version 1.1 ") + GetParam().reason)) << logs().toStdString();
    EXPECT_TRUE(updateLog().contains("rolled back: version 1.1 did not start")) << logs().toStdString();
    if (GetParam().bad == BadLauncher::ShowsNothing) {
        const pid_t hung = readFile(m_work + "/hung.pid").trimmed().toInt();
        ASSERT_GT(hung, 0);
        EXPECT_TRUE(waitUntil(10000, [&] {
            const QByteArray state = readFile(QStringLiteral("/proc/%1/stat").arg(hung));
            return state.isEmpty() || state.contains(") Z ");
        })) << "the new launcher still runs";
    }

    if (GetParam().address == ReportAddress::Up) {
        // The previous version's own updater finds nothing kept: one rollback, one event.
        expectThePreviousVersionBackAndOnlyALaterOneOffered();
        EXPECT_TRUE(updateLog().contains("the report address took 1 event(s)")) << logs().toStdString();
        expectTheOneEvent(reportedEvents(*reports), GetParam().reportReason, startedMs);
        return;
    }
    // Nothing answered then: the event waits beside the desk id for the updater's next start.
    ASSERT_TRUE(waitUntil(30000, [&] { return updateLog().contains("kept for the next start"); })) << logs().toStdString();
    expectThePreviousVersionBackAndOnlyALaterOneOffered(
        [&] {
            EXPECT_EQ(QString::fromUtf8(readFile(m_work + "/state/zav/report-queue")).count('\n'), 1);
            reports = startReportAddress(reportPort);
            ASSERT_TRUE(reports->isRunning());
        },
        [&] {
            ASSERT_TRUE(reports);
            EXPECT_TRUE(waitUntil(30000, [&] { return !reportedEvents(*reports).isEmpty(); })) << logs().toStdString();
            EXPECT_TRUE(waitUntil(10000, [&] { return !QFile::exists(m_work + "/state/zav/report-queue"); }));
        });
    ASSERT_TRUE(reports);
    expectTheOneEvent(reportedEvents(*reports), GetParam().reportReason, startedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, BadVersion,
    ::testing::Values(BadCase{"ItsLauncherExitsAtOnce", BadLauncher::ExitsAtOnce, "ended before it showed a page",
                              ReportAddress::Up, "launcher_ended_early"},
                      BadCase{"ItsLauncherNeverShowsAWindow", BadLauncher::ShowsNothing,
                              "showed no page by the end of its trial", ReportAddress::DownUntilTheNextStart,
                              "trial_not_confirmed"}),
    NamedRows());

TEST_F(UpdateRollbackTest, TheUpdaterKilledDuringTheTrialLeavesTheRollbackToTheNextLauncherStart)
{
    // No updater watches the rollback: the next one reports it.
    const qint64 startedMs = nowMs();
    const int reportPort = freePort();
    ASSERT_NE(reportPort, 0);
    ASSERT_NO_FATAL_FAILURE(reportTo(reportPort));
    const std::unique_ptr<TestServer> reports = startReportAddress(reportPort);
    ASSERT_TRUE(reports->isRunning());
    ASSERT_NO_FATAL_FAILURE(makeBadPackage(BadLauncher::DiesAfterItsRecovery));
    ASSERT_NO_FATAL_FAILURE(publish("1.1"));
    // The updater the launcher starts holds as it has started the new launcher, before its first look
    // at the trial: there the test kills it, on any machine.
    launcher.setEnvironment(HeldProcess::holdVariable, QStringLiteral("trial-watch"));
    ASSERT_NO_FATAL_FAILURE(acceptTheOffer());
    ASSERT_NE(installedOnTrial(), 0) << logs().toStdString();
    ASSERT_EQ(m_updaters.size(), 1);
    const pid_t updater = m_updaters.first();

    HeldProcess held(updater, 60000);
    ASSERT_TRUE(held.isHeld()) << held.state().toStdString() << "\n" << logs().toStdString();
    ASSERT_TRUE(updateLog().contains("must show a page within")) << logs().toStdString();
    ::kill(updater, SIGKILL);
    ASSERT_TRUE(waitUntil(10000, [&] {
        const QByteArray state = readFile(QStringLiteral("/proc/%1/stat").arg(updater));
        return state.isEmpty() || state.contains(") Z ");
    }));
    ASSERT_FALSE(updateLog().contains("--roll-back")) << "the updater rolled back before its first look at the trial";

    // The new launcher ran its start-up recovery (the trial run) and then died making its application.
    ASSERT_TRUE(waitUntil(30000, [&] { return launcher.programsOfFolder("zav").isEmpty(); })) << logs().toStdString();
    EXPECT_TRUE(QFile::exists(launcher.folder() + "qt.conf"));
    EXPECT_TRUE(QFile::exists(launcher.folder() + ".update-backup/trial")) << logs().toStdString();

    // Started again before the deadline, the broken version would only get another trial run; after
    // it, the start rolls back and goes on as the previous version.
    const qint64 deadline = launcher.readFile(".update-backup/trial").split(' ').value(0).toLongLong();
    ASSERT_GT(deadline, 0);
    ASSERT_TRUE(waitUntil(120000, [&] { return QDateTime::currentSecsSinceEpoch() > deadline; }, 500));
    const std::unique_ptr<QProcess> next = launcher.startAgain();
    ASSERT_TRUE(waitUntil(30000, [&] {
        return !QFile::exists(launcher.folder() + "qt.conf") && !QFile::exists(launcher.folder() + ".update-backup") &&
               previousVersionRuns();
    }, 100)) << logs().toStdString();
    EXPECT_TRUE(updateLog().contains("version 1.1 was not confirmed by its deadline: rolling back")) << logs().toStdString();

    expectThePreviousVersionBackAndOnlyALaterOneOffered();
    EXPECT_TRUE(updateLog().contains("version 1.1 was rolled back while no updater watched")) << logs().toStdString();
    expectTheOneEvent(reportedEvents(*reports), "rolled_back_at_launcher_start", startedMs);
}

// A user who closes the new version's window before its first page has shown says nothing about the
// version: it goes back, unstarted, and is offered once more.
class EarlyClose : public UpdateRollbackTest
{
protected:
    void SetUp() override
    {
        m_loginPageStalls = true;
        UpdateRollbackTest::SetUp();
    }
};

TEST_F(EarlyClose, TheVersionGoesBackWithoutAWindowAndIsOfferedOnceMore)
{
    ASSERT_NO_FATAL_FAILURE(makePackage("1.1", [](const QString &) {}));
    ASSERT_NO_FATAL_FAILURE(publish("1.1"));
    ASSERT_NO_FATAL_FAILURE(acceptTheOffer());
    ASSERT_NE(installedOnTrial(), 0) << logs().toStdString();
    const auto basesChosen = [&] { return launcher.readFile("zav.log").count("chosen base"); };
    const int chosenBy10 = basesChosen();

    TopLevelWindows::WindowId window = 0;
    ASSERT_TRUE(waitUntil(60000, [&] { return (window = visibleWindow("ZAV Launcher 1.1")) != 0; }))
        << windows.allTitles().join(" | ").toStdString() << "\n" << logs().toStdString();
    // The loader page shows and 1.1 has chosen its server; the login page never comes.
    ASSERT_TRUE(waitUntil(30000, [&] { return basesChosen() > chosenBy10; })) << logs().toStdString();
    windows.sendDeleteWindow(window);

    ASSERT_TRUE(waitUntil(30000, [&] { return updateLog().contains("starts with the user's next start"); }))
        << logs().toStdString();
    const QString log = logs();
    EXPECT_TRUE(log.contains("the window is closed before any page showed")) << log.toStdString();
    EXPECT_TRUE(log.contains("version 1.1 was closed by its user before it showed a page")) << log.toStdString();
    EXPECT_TRUE(log.contains("rolled back: version 1.1 its window was closed before it showed a page; it will be "
                             "offered once more"))
        << log.toStdString();
    EXPECT_FALSE(QFile::exists(launcher.folder() + ".update-failed"));
    EXPECT_TRUE(launcher.readFile(".update-closed-early").startsWith("1.1 "));
    EXPECT_FALSE(QFile::exists(launcher.folder() + ".update-backup"));
    EXPECT_EQ(differences(m_before, installedFiles(launcher.folder())), QStringList());
    ASSERT_TRUE(waitUntil(30000, [&] { return launcher.programsOfFolder("update").isEmpty(); })) << log.toStdString();
    EXPECT_FALSE(waitUntil(1000, [&] { return !launcher.programsOfFolder("zav").isEmpty(); }))
        << "a launcher was started after the user's close";

    // The user's next start: the previous version, and 1.1 on offer again.
    const int offersBefore = updateLog().count("the server has 1.1 - offered");
    const std::unique_ptr<QProcess> next = launcher.startAgain();
    ASSERT_TRUE(waitUntil(60000, [&] { return previousVersionRuns(); })) << logs().toStdString();
    EXPECT_TRUE(waitUntil(60000, [&] {
        return updateLog().count("the server has 1.1 - offered") > offersBefore && visibleWindow("ZAV Updator") != 0;
    })) << logs().toStdString();
}

} // namespace
