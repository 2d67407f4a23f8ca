// The real launcher's log for support: what it decided is in zav.log, and no secret is, whatever the
// run met on its way (a cookie, proxy credentials, a query string in a portal address).
#include "LauncherRun.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString fixtures = QStringLiteral(ZAV_SOURCE_DIR "/tests/fixtures/e2e/");

// A viewer that only records that it was started.
const QByteArray recordingViewer = "#!/bin/sh\necho \"$@\" >>\"$(dirname \"$0\")/pdf-calls.log\"\n";

class LauncherLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        run.writeSettings(1, 2);
        ASSERT_TRUE(run.writeProgram("pdf", recordingViewer));
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
    }

    // The launcher's window, once it is on screen.
    TopLevelWindows::WindowId launcherWindow() { return windows.waitForViewable(QStringLiteral("ZAV Launcher 1.2"), 60000); }

    void closeLauncher(TopLevelWindows::WindowId window)
    {
        windows.sendDeleteWindow(window);
        ASSERT_TRUE(run.process().waitForFinished(20000)) << "launcher still running";
    }

    // Every log the run left in its folder, the rotated ones too, as one text.
    QString allLogs() const
    {
        QString text;
        for (const QString &name : QDir(run.folder()).entryList({"*.log", "*.log.1"}, QDir::Files))
            text += name + ":\n" + QString::fromUtf8(run.readFile(name)) + "\n";
        return text;
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-log")};
};

TEST_F(LauncherLogTest, ARunLeavesItsDecisionsInItsLog)
{
    const TestCertificates certificates = TestCertificates::make();
    // The login page sends the print command for doc-42 once loaded.
    const QJsonObject page{{"body_file", fixtures + "viewer-login.html"},
                           {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"},
                                                   {"Cache-Control", "no-store"}}}};
    const std::unique_ptr<TestServer> portal = startPortal(certificates, page, 204);
    TestServer print(QJsonObject{
        {"routes", QJsonObject{{"/print/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4 a small document"}}}}},
        {"default", QJsonObject{{"status", 404}}}});
    ASSERT_TRUE(portal->isRunning() && print.isRunning());
    run.pointEndpointsAt(portal->url(), print.url(), certificates.caFile);
    ASSERT_TRUE(run.start());
    const TopLevelWindows::WindowId window = launcherWindow();
    ASSERT_NE(window, 0u) << windows.allTitles().join(" | ").toStdString();
    ASSERT_TRUE(waitUntil(60000, [&] { return QFile::exists(run.folder() + "pdf-calls.log"); }))
        << "no hand-off; log:\n" << allLogs().toStdString();
    ASSERT_NO_FATAL_FAILURE(closeLauncher(window));

    const QString log = QString::fromUtf8(run.readFile("zav.log"));
    const QString base = QRegularExpression::escape(portal->url());
    for (const QString &decision :
         {"zav\\[\\d+\\]: zav\\.selection: info: probe " + base + " answered 280 characters in \\d+ ms",
          "zav\\.selection: info: locale \\S+ - chosen base " + base + "\n",
          "zav\\.print: info: print: fetching " + QRegularExpression::escape(print.url()) +
              "/print/doc-42\\.pdf\\?… into \\S*doc-42\\.pdf",
          QStringLiteral("zav\\.print: info: print: .*doc-42\\.pdf downloaded"),
          QStringLiteral("zav\\.print: info: print: handed .*doc-42\\.pdf to the viewer .*pdf")})
        EXPECT_TRUE(QRegularExpression(decision).match(log).hasMatch()) << decision.toStdString() << " not in:\n"
                                                                        << log.toStdString();
}

TEST_F(LauncherLogTest, ARunWithACookieProxyCredentialsAndAQueryStringLeavesNoneInAnyLog)
{
    const TestCertificates certificates = TestCertificates::make();
    // The portal sets a session cookie on every answer; the run-type document names a base whose
    // address carries a session id.
    const QJsonObject cookie{{"Set-Cookie", "zavsession=COOKIESECRET123; Path=/; Secure"},
                             {"Content-Type", "text/html; charset=utf-8"}};
    TestServer portal(QJsonObject{{"routes", QJsonObject{{"/", QJsonObject{{"body_repeat", QJsonArray{"portal ", 40}},
                                                                           {"headers", cookie}}}}},
                                  {"default", QJsonObject{{"status", 204}, {"headers", cookie}}}},
                      TestServer::Tls{certificates.serverCert, certificates.serverKey});
    ASSERT_TRUE(portal.isRunning());
    const QString baseWithQuery = portal.url() + "?sid=QUERYSECRET789";
    TestServer services(QJsonObject{{"default", QJsonObject{{"status", 404}}}});
    ASSERT_TRUE(services.isRunning());
    run.pointEndpointsAt(portal.url(), services.url(), certificates.caFile);
    const QJsonObject runType{{"url", baseWithQuery}, {"comment", "padding the document past fifty characters"}};
    TestServer runTypeHost(
        QJsonObject{{"routes", QJsonObject{{"/run_type.txt", QJsonObject{{"body", QString::fromUtf8(
                                                                                  QJsonDocument(runType).toJson())}}}}}},
        TestServer::Tls{certificates.serverCert, certificates.serverKey});
    ASSERT_TRUE(runTypeHost.isRunning());
    run.setEnvironment("ZAV_RUN_TYPE_URL", runTypeHost.url("/run_type.txt"));
    run.setEnvironment("LANG", "ru_RU.UTF-8");
    // Credentials for a proxy that every host here bypasses: they are in the environment all along.
    run.setEnvironment("https_proxy", "http://zavuser:PROXYSECRET456@127.0.0.1:9");
    run.setEnvironment("http_proxy", "http://zavuser:PROXYSECRET456@127.0.0.1:9");
    run.setEnvironment("no_proxy", "127.0.0.1,localhost");
    ASSERT_TRUE(run.start());

    const TopLevelWindows::WindowId window = launcherWindow();
    ASSERT_NE(window, 0u) << windows.allTitles().join(" | ").toStdString();
    // The probe and the page both asked the base with its session id; the page took the cookie.
    ASSERT_TRUE(waitUntil(60000, [&] {
        return portal.requestedPaths().filter("sid=QUERYSECRET789").size() >= 2;
    })) << portal.requestedPaths().join(' ').toStdString();
    QThread::msleep(1000);
    ASSERT_NO_FATAL_FAILURE(closeLauncher(window));

    const QString logs = allLogs();
    // Controls: each secret reached the launcher, and a line of the log came from what carried it.
    EXPECT_TRUE(logs.contains("chosen base " + portal.url() + "?…")) << "the decision is logged:\n" << logs.toStdString();
    EXPECT_TRUE(logs.contains("https through 127.0.0.1:9")) << "the proxy variable is logged:\n" << logs.toStdString();
    bool cookieSentBack = false;
    for (const QJsonObject &request : portal.requests())
        cookieSentBack = cookieSentBack ||
                         request.value("headers").toObject().value("cookie").toString().contains("COOKIESECRET123");
    EXPECT_TRUE(cookieSentBack) << "the page never took the cookie";
    for (const char *secret : {"QUERYSECRET789", "COOKIESECRET123", "zavsession", "PROXYSECRET456", "zavuser"})
        EXPECT_FALSE(logs.contains(QLatin1String(secret))) << secret << " in:\n" << logs.toStdString();
}

} // namespace
