// The real launcher while its transfers are slow: a portal base that accepts the connection and never
// answers, a print host that trickles a large document. The window keeps answering, and a close ends
// the launcher at once with nothing started or left behind. A quit request that waits while the
// viewer's start comes due wins over it.
#include "LauncherRun.h"
#include "HeldProcess.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "desktop/X11Desktop.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString fixtures = QStringLiteral(ZAV_SOURCE_DIR "/tests/fixtures/e2e/");

// A viewer that only records that it was started.
const QByteArray recordingViewer = "#!/bin/sh\necho \"$@\" >>\"$(dirname \"$0\")/pdf-calls.log\"\n";

class LauncherTransfersTest : public ::testing::Test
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

    // The portal's login page sends the print command for doc-42 once loaded.
    std::unique_ptr<TestServer> startPortal(const TestCertificates &certificates)
    {
        const QJsonObject page{{"body_file", fixtures + "viewer-login.html"},
                               {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"},
                                                       {"Cache-Control", "no-store"}}}};
        return ::startPortal(certificates, page, 204);
    }

    bool documentRequested(const TestServer &print) const
    {
        for (const QString &path : print.requestedPaths()) {
            if (path.startsWith("/print/doc-42.pdf"))
                return true;
        }
        return false;
    }

    // The launcher's window showing caption, once it is on screen.
    TopLevelWindows::WindowId windowTitled(const QString &caption, int timeoutMs)
    {
        TopLevelWindows::WindowId found = 0;
        waitUntil(timeoutMs, [&] {
            for (const TopLevelWindows::WindowId w : windows.windowsTitled(caption)) {
                if (windows.isViewable(w))
                    found = w;
            }
            return found != 0;
        });
        return found;
    }

    // Asks the window to close as its close button does; the milliseconds until the process ended.
    qint64 closeAndTime(TopLevelWindows::WindowId window)
    {
        QElapsedTimer sinceClose;
        sinceClose.start();
        windows.sendDeleteWindow(window);
        if (!run.process().waitForFinished(20000))
            return -1;
        return sinceClose.elapsed();
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-transfers")};
};

TEST_F(LauncherTransfersTest, CloseDuringAStalledProbeEndsAtOnce)
{
    const TestCertificates certificates = TestCertificates::make();
    // Every base accepts the connection and never answers.
    TestServer portal(QJsonObject{{"default", QJsonObject{{"stall", true}}}},
                      {certificates.serverCert, certificates.serverKey});
    TestServer print(QJsonObject{{"default", QJsonObject{{"status", 404}}}});
    ASSERT_TRUE(portal.isRunning() && print.isRunning());
    run.pointEndpointsAt(portal.url(), print.url(), certificates.caFile);
    ASSERT_TRUE(run.start());

    ASSERT_TRUE(waitUntil(60000, [&] { return portal.requestedPaths().contains("/"); })) << "no probe";
    // The caption the selection sets while it waits for the probe: the window answers meanwhile.
    const TopLevelWindows::WindowId window = windowTitled(QStringLiteral("ZAV Launcher :: Connect"), 10000);
    ASSERT_NE(window, 0u) << windows.allTitles().join(" | ").toStdString();

    const qint64 endedAfterMs = closeAndTime(window);
    std::cout << "[ figures ] launcher ended " << endedAfterMs << " ms after the close request" << std::endl;
    ASSERT_GE(endedAfterMs, 0) << "still running";
    EXPECT_LT(endedAfterMs, 5000); // seconds, not the minute a stalled probe would take
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_FALSE(portal.requestedPaths().contains("/viewer2/login_v/index.php")) << "a login page after the close";
}

TEST_F(LauncherTransfersTest, CloseDuringATrickledPrintEndsAtOnceWithNoViewerAndNoFile)
{
    const TestCertificates certificates = TestCertificates::make();
    const std::unique_ptr<TestServer> portal = startPortal(certificates);
    // 4 MB in pieces of 64 KiB, half a second apart: half a minute in all.
    TestServer print(QJsonObject{
        {"routes", QJsonObject{{"/print/doc-42.pdf", QJsonObject{{"body_repeat", QJsonArray{"%PDF-1.4 0123456789abcdef", 160000}},
                                                                 {"chunk_delay", 0.5},
                                                                 {"headers", QJsonObject{{"Content-Type", "application/pdf"}}}}}}},
        {"default", QJsonObject{{"status", 404}}}});
    ASSERT_TRUE(portal->isRunning() && print.isRunning());
    run.pointEndpointsAt(portal->url(), print.url(), certificates.caFile);
    ASSERT_TRUE(run.start());

    // Once the print host has the request the document is arriving, for half a minute.
    ASSERT_TRUE(waitUntil(60000, [&] { return documentRequested(print); }))
        << "the page's print command never reached the print host";
    const TopLevelWindows::WindowId window = windowTitled(QStringLiteral("ZAV Launcher 1.2"), 10000);
    ASSERT_NE(window, 0u) << windows.allTitles().join(" | ").toStdString();

    const qint64 endedAfterMs = closeAndTime(window);
    std::cout << "[ figures ] launcher ended " << endedAfterMs << " ms after the close request" << std::endl;
    ASSERT_GE(endedAfterMs, 0) << "still running";
    EXPECT_LT(endedAfterMs, 5000); // seconds, not the half minute the document would take
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(run.folder() + "pdf-calls.log")) << "the viewer was started";
    const QStringList documents = QDir(run.folder()).entryList({"doc-42*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(documents.isEmpty()) << documents.join(' ').toStdString();
}

// The quit request reaches the launcher while it cannot run (held as a busy machine may hold it, as
// the viewer's start, half a second after the document arrived, is about to be made). When it runs
// again the start and the request wait side by side, and the request wins.
TEST_F(LauncherTransfersTest, AQuitRequestQueuedBeforeTheViewersStartStartsNoViewer)
{
    const TestCertificates certificates = TestCertificates::make();
    const std::unique_ptr<TestServer> portal = startPortal(certificates);
    TestServer print(QJsonObject{
        {"routes", QJsonObject{{"/print/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4 a small document"},
                                                                 {"headers", QJsonObject{{"Content-Type", "application/pdf"}}}}}}},
        {"default", QJsonObject{{"status", 404}}}});
    ASSERT_TRUE(portal->isRunning() && print.isRunning());
    run.pointEndpointsAt(portal->url(), print.url(), certificates.caFile);
    run.setEnvironment(HeldProcess::holdVariable, QStringLiteral("viewer-start"));
    ASSERT_TRUE(run.start());

    const TopLevelWindows::WindowId window = windowTitled(QStringLiteral("ZAV Launcher 1.2"), 60000);
    ASSERT_NE(window, 0u) << windows.allTitles().join(" | ").toStdString();
    HeldProcess held(run.process().processId(), 60000);
    ASSERT_TRUE(held.isHeld()) << "the viewer's start never came due: " << held.state().toStdString()
                               << "; print host asked for " << print.requestedPaths().join(' ').toStdString();
    ASSERT_TRUE(QFile::exists(run.folder() + "doc-42.pdf")) << "the viewer's start came due before the document arrived";
    ASSERT_FALSE(QFile::exists(run.folder() + "pdf-calls.log")) << "the viewer started before its start was due";
    X11Desktop().postQuitRequest(window);
    QThread::msleep(500); // the request is in the launcher's queue
    held.resume();

    ASSERT_TRUE(run.process().waitForFinished(20000)) << "launcher still running";
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    // A viewer started just before the end notes its start at once.
    EXPECT_FALSE(waitUntil(1000, [&] { return QFile::exists(run.folder() + "pdf-calls.log"); }))
        << "the viewer started after the quit request";
    EXPECT_TRUE(QFile::exists(run.folder() + "doc-42.pdf")) << "the document never arrived, so no start was due";
}

} // namespace
