// The real launcher when its page's renderer dies as the kernel's out-of-memory kill would kill it: the
// page comes back at once; a renderer that keeps dying gives the launcher's crash page instead of a loop,
// and that page's button loads the page again. A version on trial whose renderer keeps dying is not
// confirmed by the crash page, so that it can roll back.
#include "ScreenShot.h"
#include "PortalWindowTest.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");

// The engine's renderer processes: the launcher's program run again with "--type=renderer".
QList<pid_t> renderers(const LauncherRun &run)
{
    QList<pid_t> found;
    for (const pid_t pid : run.programsOfFolder(QStringLiteral("zav"))) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            found << pid;
    }
    return found;
}

class LauncherCrashTest : public PortalWindowTest
{
protected:
    LauncherCrashTest() : PortalWindowTest(QStringLiteral("launcher-crash")) {}

    static QJsonObject portalPage() { return htmlPage("<title>portal</title><h1>The portal's page</h1>"); }

    int loginRequests() const { return int(portal->requestedPaths().count(loginPath)); }

    // Kills the renderer that shows the page now, once the page has been asked for `requests` times.
    bool killRendererAfter(int requests)
    {
        if (!waitUntil(30000, [&] { return loginRequests() >= requests && !renderers(run).isEmpty(); }))
            return false;
        // The page has arrived in that renderer: a kill before it would only cut its load short.
        waitUntil(1500, [] { return false; });
        const QList<pid_t> pids = renderers(run);
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
        return !pids.isEmpty();
    }
};

TEST_F(LauncherCrashTest, AKilledRendererBringsThePageBackAndOneThatKeepsDyingTheCrashPage)
{
    ASSERT_NO_FATAL_FAILURE(startPortalWith(portalPage()));
    ASSERT_TRUE(run.start());

    // First kill: the page is loaded again at once.
    ASSERT_TRUE(killRendererAfter(1)) << portal->requestedPaths().join(' ').toStdString();
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_TRUE(waitUntil(10000, [&] { return loginRequests() == 2; })) << "the page never came back";
    std::cout << "[ figures ] page asked for again " << sinceKill.elapsed() << " ms after the kill" << std::endl;
    EXPECT_LT(sinceKill.elapsed(), 5000);

    // Second and third kill within the minute: the third brings the crash page, and no fourth request.
    ASSERT_TRUE(killRendererAfter(2));
    ASSERT_TRUE(killRendererAfter(3));
    const QString crashPage = run.folder() + "appdata/crash.html";
    ASSERT_TRUE(waitUntil(10000, [&] { return QFile::exists(crashPage); })) << run.readFile("zav.log").toStdString();
    const QString shot = freshWorkFolder(QStringLiteral("crash-page")) + "/crash-page.png";
    ASSERT_TRUE(waitUntil(20000, [&] { return ScreenShot::amberPixels(shot) > 100; }, 500))
        << "the screen never showed the crash page: " << shot.toStdString();
    std::cout << "[ screenshot ] " << shot.toStdString() << std::endl;
    EXPECT_EQ(loginRequests(), 3) << "the crashing page was loaded again";
    const QByteArray log = run.readFile("zav.log");
    EXPECT_TRUE(log.contains("the page's renderer ended killed")) << log.toStdString();
    EXPECT_TRUE(log.contains("showing the crash page")) << log.toStdString();
    EXPECT_FALSE(log.contains(loginPath.toUtf8())) << "an address's path in the log";

    // Its button: the page once more.
    const QPoint button = ScreenShot::buttonCentre(shot);
    ASSERT_FALSE(button.isNull()) << "no button in " << shot.toStdString();
    QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(button.x()),
                                                  QString::number(button.y()), "click", "1"});
    EXPECT_TRUE(waitUntil(10000, [&] { return loginRequests() == 4; })) << portal->requestedPaths().join(' ').toStdString();
}

TEST_F(LauncherCrashTest, TheCrashPageLeavesAVersionOnTrialUnconfirmedAndThePortalsPageConfirmsIt)
{
    // The first three loads of the login page never end (a renderer dying while it loads: no page was
    // shown); the fourth is the page.
    const QJsonObject endless{{"body_repeat", QJsonArray{"<p>still loading</p>", 40000}},
                              {"chunk_delay", 30},
                              {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}}}};
    ASSERT_NO_FATAL_FAILURE(startPortalWith(QJsonObject{{"sequence", QJsonArray{endless, endless, endless, portalPage()}}}));
    // The real updater: confirming a trial goes through the program folder's own install steps.
    ASSERT_TRUE(QFile::remove(run.folder() + "update"));
    ASSERT_TRUE(run.copyProgram(QStringLiteral(ZAV_APP_DIR "/update"), QStringLiteral("update")));
    const QString trialMark = run.folder() + ".update-backup/trial";
    ASSERT_TRUE(QDir().mkpath(run.folder() + ".update-backup"));
    writeFile(trialMark, QByteArray::number(QDateTime::currentSecsSinceEpoch() + 600) + " 1.2\n");
    ASSERT_TRUE(run.start());

    ASSERT_TRUE(killRendererAfter(1));
    ASSERT_TRUE(killRendererAfter(2));
    ASSERT_TRUE(killRendererAfter(3));
    const QString shot = freshWorkFolder(QStringLiteral("crash-page-on-trial")) + "/crash-page.png";
    ASSERT_TRUE(waitUntil(20000, [&] { return ScreenShot::amberPixels(shot) > 100; }, 500))
        << "the screen never showed the crash page: " << shot.toStdString() << "\n"
        << run.readFile("zav.log").toStdString();
    // A confirmation runs on a worker right after the page that confirms; give it far longer than that.
    waitUntil(5000, [] { return false; });
    EXPECT_TRUE(QFile::exists(trialMark)) << "the crash page confirmed the version on trial\n"
                                          << run.readFile("zav.log").toStdString();

    // Control: the portal's own page, through the crash page's button, confirms it.
    const QPoint button = ScreenShot::buttonCentre(shot);
    ASSERT_FALSE(button.isNull()) << "no button in " << shot.toStdString();
    xdotool({"mousemove", "--sync", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    ASSERT_TRUE(waitUntil(10000, [&] { return loginRequests() == 4; })) << portal->requestedPaths().join(' ').toStdString();
    EXPECT_TRUE(waitUntil(20000, [&] { return !QFile::exists(trialMark); }))
        << "the portal's page never confirmed the version on trial\n"
        << run.readFile("zav.log").toStdString() << run.readFile("update.log").toStdString();
}

} // namespace
