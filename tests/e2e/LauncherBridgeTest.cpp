// The real launcher against a local portal and print server: the portal's pages send commands through
// the console, and the launcher answers by fetching and handing off a document, running the pages'
// splashScreen and sending the portal's own login page back to the viewer login. One launcher run
// goes through every step; each failure names its step.
#include "LauncherRun.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "XvfbServer.h"
#include "Waiting.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

const QString fixtures = QStringLiteral(ZAV_SOURCE_DIR "/tests/fixtures/e2e/");

QJsonObject page(const QString &fixture)
{
    return QJsonObject{{"body_file", fixtures + fixture},
                       {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}}};
}

QJsonObject portalConfig()
{
    return QJsonObject{
        {"routes",
         QJsonObject{
             // The server probes measure the base's body: long enough to be taken.
             {"/", QJsonObject{{"body_repeat", QJsonArray{"portal ", 40}}}},
             {"/viewer2/login_v/index.php", page("viewer-login.html")},
             {"/portal/webclient/index.php", page("webclient.html")},
             {"/portal/webclient/frame.html", page("webclient-frame.html")},
             {"/portal/login/index.php",
              QJsonObject{{"body", "<!doctype html><title>Portal login</title><h1>Portal login</h1>"},
                          {"headers", QJsonObject{{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}}}}},
             {"/favicon.ico", QJsonObject{{"status", 404}}}}},
        {"default", QJsonObject{{"status", 204}}}};
}

const QByteArray documentBody = "%PDF-1.4\n% doc-42 for the print hand-off\n%%EOF\n";

// A viewer that records the environment it was given, then how it was called: when, how many
// arguments, each argument, and what the file held at that moment; "end" closes the record.
const QByteArray recordingViewer = "#!/bin/sh\n"
                                   "env > \"$(dirname \"$0\")/pdf-env.log\"\n"
                                   "log=\"$(dirname \"$0\")/pdf-calls.log\"\n"
                                   "{ echo \"at=$(date +%s%3N)\"; echo \"argc=$#\";\n"
                                   "  for a in \"$@\"; do echo \"arg=$a\"; done;\n"
                                   "  printf 'head='; head -c 5 \"$1\" 2>/dev/null; echo; echo end; } >>\"$log\"\n";

class LauncherBridgeTest : public ::testing::Test
{
protected:
    QStringList paths(const TestServer &server) const { return server.requestedPaths(); }
    QString pathsText(const TestServer &server) const { return server.requestedPaths().join('\n'); }
    int countMatching(const TestServer &server, const QRegularExpression &pattern) const
    {
        int count = 0;
        for (const QString &path : server.requestedPaths())
            count += pattern.match(path).hasMatch() ? 1 : 0;
        return count;
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-bridge")};
};

TEST_F(LauncherBridgeTest, CommandsLoadEndsAndPrintReachTheirTargets)
{
    STEP("start Xvfb", xvfb.isRunning() && windows.isOpen(), "");
    STEP("copy the program folder", run.prepared(), run.folder());
    const TestCertificates certificates = TestCertificates::make();
    TestServer portal(portalConfig(), {certificates.serverCert, certificates.serverKey});
    TestServer print(QJsonObject{
        {"routes", QJsonObject{{"/print/doc-42.pdf", QJsonObject{{"body", QString::fromLatin1(documentBody)},
                                                                 {"headers", QJsonObject{{"Content-Type", "application/pdf"}}}}}}}});
    STEP("start the servers", portal.isRunning() && print.isRunning(), "");

    run.writeSettings(1, 2);
    STEP("install the recording viewer", run.writeProgram("pdf", recordingViewer), run.folder());
    run.pointEndpointsAt(portal.url(), print.url(), certificates.caFile);
    STEP("start the launcher", run.start(), run.process().errorString());

    // The viewer login page sends the print command and "htaready" as soon as it has loaded.
    STEP("launcher opens the viewer login page",
         waitUntil(60000, [&] { return paths(portal).contains("/viewer2/login_v/index.php"); }),
         pathsText(portal));

    const QRegularExpression documentRequest(QStringLiteral("^/print/doc-42\\.pdf\\?rand=(\\d{10})$"));
    STEP("document fetched from the print server with a 10-digit time stamp",
         waitUntil(30000, [&] { return countMatching(print, documentRequest) == 1; }), pathsText(print));
    {
        qint64 stamp = 0;
        for (const QString &path : paths(print)) {
            if (const QRegularExpressionMatch match = documentRequest.match(path); match.hasMatch())
                stamp = match.captured(1).toLongLong();
        }
        const qint64 localNow = nowMs() / 1000 + QDateTime::currentDateTime().offsetFromUtc();
        STEP("time stamp is the local time in seconds", qAbs(stamp - localNow) < 120,
             QStringLiteral("stamp %1, local now %2").arg(stamp).arg(localNow));
    }

    const QString document = run.folder() + "doc-42.pdf";
    STEP("viewer started", waitUntil(20000, [&] { return run.readFile("pdf-calls.log").contains("end\n"); }),
         pathsText(print));
    const QString calls = QString::fromUtf8(run.readFile("pdf-calls.log"));
    STEP("viewer gets one argument, the document's full path, with the document in it",
         calls.section('\n', 1) == "argc=1\narg=" + document + "\nhead=%PDF-\nend\n", calls);
    const qint64 viewerStartedMs = calls.section('\n', 0, 0).section('=', 1).toLongLong();
    // The deletion is timed alongside the steps below.
    std::atomic<qint64> deletedAtMs{0};
    std::thread deletionWatch([&] {
        if (waitUntil(60000, [&] { return !QFile::exists(document); }, 50))
            deletedAtMs = nowMs();
    });
    struct Join
    {
        std::thread &thread;
        ~Join() { thread.join(); }
    } joinWatch{deletionWatch};

    STEP("\"htaready\" runs splashScreen() in the page",
         waitUntil(20000, [&] { return paths(portal).contains("/beacon/splash?page=viewer-login&arg=undefined"); }),
         pathsText(portal));

    // The web client calls its splash for the page's load end and again for its inner frame's.
    const QRegularExpression webClientSplash(QStringLiteral("^/beacon/splash\\?page=webclient&arg=1&"));
    const QRegularExpression afterFrame(QStringLiteral("^/beacon/splash\\?page=webclient&arg=1&frame=loaded&"));
    STEP("web client page loaded",
         waitUntil(20000, [&] { return paths(portal).contains("/portal/webclient/index.php"); }),
         pathsText(portal));
    STEP("web client gets splashScreen(\"1\") for the page and again for its inner frame",
         waitUntil(20000, [&] { return countMatching(portal, webClientSplash) >= 2 && countMatching(portal, afterFrame) >= 1; }),
         pathsText(portal));

    // From the web client the page goes on to the portal's own login page; the launcher sends it back.
    STEP("portal login page loaded",
         waitUntil(20000, [&] { return paths(portal).contains("/portal/login/index.php"); }),
         pathsText(portal));
    // The page also logged three lines posing as the launcher's frame-load report: they count for nothing.
    STEP("web client got exactly two splash calls, forged load reports ignored",
         countMatching(portal, webClientSplash) == 2, pathsText(portal));
    STEP("portal login page sent back to the viewer login page",
         waitUntil(20000, [&] { return paths(portal).contains("/beacon/back-at-viewer-login"); }),
         pathsText(portal));
    {
        const QStringList requested = paths(portal);
        STEP("viewer login requested again after the portal login",
             requested.lastIndexOf("/viewer2/login_v/index.php") > requested.indexOf("/portal/login/index.php"),
             pathsText(portal));
    }

    STEP("window title shows the version from settings.ini",
         waitUntil(10000, [&] { return !windows.windowsTitled("ZAV Launcher 1.2").isEmpty(); }),
         windows.allTitles().join(" | "));

    // The document goes about ten seconds after the viewer was started.
    STEP("document deleted", waitUntil(60000, [&] { return deletedAtMs != 0; }), document);
    const qint64 deletedAfterMs = deletedAtMs - viewerStartedMs;
    // The viewer's own clock reading comes from a shell started anew, late by as much as the machine
    // is loaded; the exact 10 s is the print hand-off's test on virtual time. Here: seconds later, not
    // at once and not never.
    STEP("document deleted between 5 s and 40 s after the viewer started",
         deletedAfterMs >= 5000 && deletedAfterMs <= 40000, QStringLiteral("%1 ms").arg(deletedAfterMs));
    std::printf("[ figures ] document deleted %lld ms after the viewer started\n", static_cast<long long>(deletedAfterMs));
    STEP("viewer started once", run.readFile("pdf-calls.log").count("argc=") == 1, run.readFile("pdf-calls.log"));
    // The engine's own variables stay with the launcher: a viewer built on an engine of its own would
    // otherwise run without its sandbox, with zav as its helper.
    const QByteArray viewerEnvironment = run.readFile("pdf-env.log");
    STEP("viewer's environment recorded", viewerEnvironment.contains("\nPATH=") || viewerEnvironment.startsWith("PATH="),
         QString::fromLocal8Bit(viewerEnvironment));
    for (const char *name : {"QTWEBENGINEPROCESS_PATH", "QTWEBENGINE_DISABLE_SANDBOX"}) {
        if (qEnvironmentVariableIsSet(name))
            continue; // the test's own environment passes it on, as the user's would
        STEP(QStringLiteral("viewer started without %1").arg(name).toStdString(),
             !viewerEnvironment.startsWith(QByteArray(name) + '=') && !viewerEnvironment.contains('\n' + QByteArray(name) + '='),
             QString::fromLocal8Bit(viewerEnvironment));
    }
}

} // namespace
