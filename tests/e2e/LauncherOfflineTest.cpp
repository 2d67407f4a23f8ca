// The real launcher while no portal server can be reached: its own offline page shows under the
// no-connection caption and names the servers it tried; the servers are tried again in growing pauses,
// and one that comes up is used with no user action; the page's button tries at once. A close during a
// try ends the launcher at once.
#include "ScreenShot.h"
#include "FreePort.h"
#include "LauncherRun.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");
const QString noConnection = QStringLiteral("Невозможно соединиться с сервером!");
const QString versionCaption = QStringLiteral("ZAV Launcher 1.2");

// Each configured address stands for a host of its own; the run-type document's comes first in ru-RU.
const QString runTypeHost = QStringLiteral("127.0.0.6");
const QString primaryHost = QStringLiteral("127.0.0.2");
const QString mirror1Host = QStringLiteral("127.0.0.4");
const QString mirror2Host = QStringLiteral("127.0.0.5");

// A portal base: a long enough body at "/" and a small viewer login page.
QJsonObject portalConfig(const QJsonObject &loginRoute = {})
{
    const QJsonObject page{{"body", "<!doctype html><title>primary</title><h1>primary</h1>"},
                           {"headers", QJsonObject{{"Content-Type", "text/html"}}}};
    return QJsonObject{{"routes", QJsonObject{{"/", QJsonObject{{"body_repeat", QJsonArray{"primary ", 30}}}},
                                              {loginPath, loginRoute.isEmpty() ? page : loginRoute}}},
                       {"default", QJsonObject{{"status", 404}}}};
}

class LauncherOfflineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        run.writeSettings(1, 2);
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
        certificates = TestCertificates::make();
        port = freePort(primaryHost);
        ASSERT_NE(port, 0);

        const auto base = [&](const QString &host) { return QStringLiteral("https://%1:%2").arg(host).arg(port); };
        run.setEnvironment("LC_ALL", "ru_RU.UTF-8");
        run.setEnvironment("ZAV_RUN_TYPE_URL", base(runTypeHost) + "/run_type.txt");
        run.setEnvironment("ZAV_PRIMARY_PORTAL_URL", base(primaryHost));
        run.setEnvironment("ZAV_MIRROR_PORTAL_URL_1", base(mirror1Host));
        run.setEnvironment("ZAV_MIRROR_PORTAL_URL_2", base(mirror2Host));
        run.setEnvironment("ZAV_EU_PORTAL_URL", base("127.0.0.7"));
        run.setEnvironment("ZAV_INTL_PORTAL_URL", base("127.0.0.8"));
        run.setEnvironment("ZAV_PRINT_BASE_URL", "http://127.0.0.1:9/print/");
        run.setEnvironment("ZAV_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/upd.json");
        run.setEnvironment("ZAV_CA_BUNDLE", certificates.caFile);
    }

    TestServer::Tls tls() const { return {certificates.serverCert, certificates.serverKey}; }
    QString offlinePageFile() const { return run.folder() + "appdata/offline.html"; }

    // The launcher's window showing caption, once it is on screen.
    TopLevelWindows::WindowId windowTitled(const QString &caption, int timeoutMs, int stepMs = 50)
    {
        return windows.waitForViewable(caption, timeoutMs, stepMs);
    }

    std::string titles() const { return windows.allTitles().join(" | ").toStdString(); }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-offline")};
    TestCertificates certificates;
    int port = 0;
};

TEST_F(LauncherOfflineTest, NoServerAtStartThenOneComesUpAndItsLoginPageLoadsWithNoUserAction)
{
    ASSERT_TRUE(run.start());

    // The launcher's own page, under the no-connection caption, naming every host the selection tried.
    const TopLevelWindows::WindowId window = windowTitled(noConnection, 60000);
    ASSERT_NE(window, 0u) << titles();
    ASSERT_TRUE(waitUntil(10000, [&] { return QFile::exists(offlinePageFile()); }));
    const QString page = QString::fromUtf8(readFile(offlinePageFile()));
    for (const QString &host : {runTypeHost, mirror1Host, primaryHost, mirror2Host})
        EXPECT_TRUE(page.contains("<li>" + host + "</li>")) << host.toStdString() << "\n" << page.toStdString();
    EXPECT_FALSE(page.contains("run_type")) << "an address, not a host";
    EXPECT_TRUE(page.contains(">Повторить</button>"));

    const QString shot = freshWorkFolder(QStringLiteral("offline-page")) + "/offline-page.png";
    EXPECT_TRUE(waitUntil(20000, [&] { return ScreenShot::amberPixels(shot) > 100; }, 500))
        << "the screen never showed the offline page: " << shot.toStdString();
    std::cout << "[ screenshot ] " << shot.toStdString() << std::endl;

    // Two more tries fail (the launcher then waits 8 s); the caption has stayed.
    ASSERT_TRUE(waitUntil(30000, [&] { return run.readFile("zav.log").contains("tried again in 8 s"); }))
        << run.readFile("zav.log").toStdString();
    EXPECT_NE(windowTitled(noConnection, 1000), 0u) << titles();
    TestServer primary(portalConfig(), tls(), primaryHost, port);
    ASSERT_TRUE(primary.isRunning());
    QElapsedTimer sinceUp;
    sinceUp.start();

    ASSERT_TRUE(waitUntil(35000, [&] { return primary.requestedPaths().contains(loginPath); }))
        << primary.requestedPaths().join(' ').toStdString();
    std::cout << "[ figures ] login page requested " << sinceUp.elapsed() << " ms after the server came up, "
              << nowMs() - run.startedAtMs() << " ms after the start" << std::endl;
    EXPECT_EQ(primary.requestedPaths().first(), "/") << "probed before it is opened";
    EXPECT_NE(windowTitled(versionCaption, 20000), 0u) << "the version caption never came back: " << titles();
}

TEST_F(LauncherOfflineTest, TheChosenLoginPageFailingForTheNetworkShowsTheOfflinePageUntilItLoads)
{
    // The base answers its probes, but the first two requests for its login page are dropped unanswered.
    const QJsonObject page{{"body", "<!doctype html><title>primary</title><h1>primary</h1>"},
                           {"headers", QJsonObject{{"Content-Type", "text/html"}}}};
    const QJsonObject reset{{"reset", true}};
    TestServer primary(portalConfig(QJsonObject{{"sequence", QJsonArray{reset, reset, page}}}), tls(), primaryHost, port);
    ASSERT_TRUE(primary.isRunning());
    ASSERT_TRUE(run.start());

    ASSERT_NE(windowTitled(noConnection, 60000, 20), 0u) << titles();
    ASSERT_TRUE(waitUntil(10000, [&] { return QFile::exists(offlinePageFile()); }));
    EXPECT_TRUE(QString::fromUtf8(readFile(offlinePageFile())).contains("<li>" + primaryHost + "</li>"));

    EXPECT_NE(windowTitled(versionCaption, 60000), 0u) << titles();
    EXPECT_GE(primary.requestedPaths().count(loginPath), 2) << primary.requestedPaths().join(' ').toStdString();
}

TEST_F(LauncherOfflineTest, TheRetryButtonTriesAtOnce)
{
    ASSERT_TRUE(run.start());
    ASSERT_NE(windowTitled(noConnection, 60000), 0u) << titles();
    const QString shot = freshWorkFolder(QStringLiteral("offline-button")) + "/offline-page.png";
    ASSERT_TRUE(waitUntil(20000, [&] { return ScreenShot::amberPixels(shot) > 100; }, 500)) << shot.toStdString();

    // Two tries fail in the first 6 s; the third waits 8 s more. The server comes up early in that
    // pause and the button is clicked, so a try made by the click comes seconds before the scheduled one.
    ASSERT_TRUE(waitUntil(30000, [&] { return run.readFile("zav.log").contains("tried again in 8 s"); }))
        << run.readFile("zav.log").toStdString();
    QElapsedTimer sincePause;
    sincePause.start();
    TestServer primary(portalConfig(), tls(), primaryHost, port);
    ASSERT_TRUE(primary.isRunning());
    const QPoint button = ScreenShot::buttonCentre(shot);
    ASSERT_FALSE(button.isNull()) << "no button in " << shot.toStdString();
    const qint64 clickedAfterMs = sincePause.elapsed();
    // A real pointer click (XTEST), where the screen shows the button.
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(button.x()),
                                                  QString::number(button.y()), "click", "1"});

    ASSERT_TRUE(waitUntil(20000, [&] { return primary.requestedPaths().contains(loginPath); }))
        << primary.requestedPaths().join(' ').toStdString();
    std::cout << "[ figures ] clicked " << clickedAfterMs << " ms into the 8 s pause; login page requested "
              << sincePause.elapsed() << " ms into it" << std::endl;
    // The scheduled try comes 8 s into the pause at the earliest (the look at the log came after the
    // pause began) and then probes before it opens the page; the click's comes long before.
    EXPECT_LT(sincePause.elapsed(), 7000) << "came with the scheduled try, not the click";
    EXPECT_TRUE(run.readFile("zav.log").contains("trying the servers again now")) << run.readFile("zav.log").toStdString();
    EXPECT_NE(windowTitled(versionCaption, 20000), 0u) << titles();
}

TEST_F(LauncherOfflineTest, CloseDuringATryEndsAtOnce)
{
    ASSERT_TRUE(run.start());
    const TopLevelWindows::WindowId window = windowTitled(noConnection, 60000);
    ASSERT_NE(window, 0u) << titles();

    // The primary base's host now takes connections and never answers: the next try waits on it.
    TestServer stalled(QJsonObject{{"default", QJsonObject{{"stall", true}}}}, tls(), primaryHost, port);
    ASSERT_TRUE(stalled.isRunning());
    ASSERT_TRUE(waitUntil(40000, [&] { return stalled.requestedPaths().contains("/"); })) << "no try reached it";

    QElapsedTimer sinceClose;
    sinceClose.start();
    windows.sendDeleteWindow(window);
    ASSERT_TRUE(run.process().waitForFinished(20000)) << "still running";
    std::cout << "[ figures ] launcher ended " << sinceClose.elapsed() << " ms after the close request" << std::endl;
    EXPECT_LT(sinceClose.elapsed(), 5000); // seconds, not the minute a stalled probe would take
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
}

} // namespace
