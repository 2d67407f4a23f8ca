// The real launcher on a portal whose login page asks for a login with HTTP Basic authentication, as
// an intranet server behind a plain web server does. The launcher asks in its sign-in dialog, naming
// the server; an answer typed with xdotool goes to the server, a wrong one is asked again, and a
// cancel leaves the server's own refusal on screen with no further question.
#include "LauncherRun.h"
#include "ScreenShot.h"
#include "XdoTool.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QColor>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");
const QString dialogTitle = QStringLiteral("Вход на сервер");
const QString user = QStringLiteral("zav.user");
const QString password = QStringLiteral("s3cret-pass");
// Colours that only the login page and the server's refusal fill the window with.
const QColor pageColour(0x2E, 0x8B, 0x57);
const QColor refusalColour(0x7B, 0x3F, 0xA0);

QString basicLogin(const QString &name, const QString &secret)
{
    return QStringLiteral("Basic ") + QString::fromLatin1((name + QLatin1Char(':') + secret).toUtf8().toBase64());
}

class LauncherSignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        run.writeSettings(1, 2);
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
        QJsonObject page = htmlPage(QStringLiteral("<!doctype html><title>Viewer login</title>"
                                                   "<body style=\"background:%1\"><h1>Viewer login</h1></body>")
                                        .arg(pageColour.name()));
        page.insert("basic_auth",
                    QJsonObject{{"user", user},
                                {"password", password},
                                {"realm", "Viewer"},
                                {"refusal", QStringLiteral("<!doctype html><title>401</title><body style=\"background:%1\">"
                                                           "<h1>Authorization Required</h1></body>")
                                                .arg(refusalColour.name())}});
        portal = startPortal(certificates, page);
        ASSERT_TRUE(portal && portal->isRunning());
        run.pointEndpointsAt(portal->url(), QStringLiteral("http://127.0.0.1:9"), certificates.caFile);
        work = freshWorkFolder(QStringLiteral("launcher-signin"));
    }

    // A sign-in dialog on screen other than `seen`; 0 when none comes in time.
    TopLevelWindows::WindowId dialog(int timeoutMs, TopLevelWindows::WindowId seen = 0)
    {
        TopLevelWindows::WindowId found = 0;
        waitUntil(timeoutMs, [&] {
            for (TopLevelWindows::WindowId window : windows.windowsTitled(dialogTitle)) {
                if (window != seen && windows.isViewable(window))
                    found = window;
            }
            return found != 0;
        });
        return found;
    }

    // The Authorization headers the login page was asked with, in order ("" for none).
    QStringList loginsSent() const
    {
        QStringList sent;
        for (const QJsonObject &request : portal->requests()) {
            if (request.value("path").toString() == loginPath)
                sent << request.value("headers").toObject().value("authorization").toString();
        }
        return sent;
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-signin")};
    TestCertificates certificates = TestCertificates::make();
    std::unique_ptr<TestServer> portal;
    QString work;
};

TEST_F(LauncherSignInTest, TheDialogAsksAgainAfterAWrongAnswerAndTheRightOneLoadsThePage)
{
    ASSERT_TRUE(run.start());
    const TopLevelWindows::WindowId first = dialog(60000);
    STEP("the server's request for a login opens the sign-in dialog", first != 0, windows.allTitles().join(" | "));
    const QString picture = work + "/signin-dialog.png";
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", QString::number(first), picture});
    EXPECT_FALSE(QImage(picture).isNull()) << picture.toStdString();
    std::cout << "[ screenshot ] " << picture.toStdString() << std::endl;
    EXPECT_EQ(loginsSent(), QStringList{QString()}) << "the page was asked with a login no one gave";

    XdoTool::typeLogin(first, user, QStringLiteral("wrong-pass"));
    const TopLevelWindows::WindowId again = dialog(30000, first);
    STEP("the server refuses the wrong login and the dialog asks again", again != 0, loginsSent().join(" | "));
    EXPECT_TRUE(loginsSent().contains(basicLogin(user, QStringLiteral("wrong-pass"))))
        << loginsSent().join(" | ").toStdString();

    XdoTool::typeLogin(again, user, password);
    STEP("the server gets the right login",
         waitUntil(30000, [&] { return loginsSent().contains(basicLogin(user, password)); }), loginsSent().join(" | "));
    const QString shot = work + "/page.png";
    STEP("the window shows the page", waitUntil(30000, [&] { return ScreenShot::pixelsOf(pageColour, shot) > 1000; }, 500), shot);
    EXPECT_TRUE(windows.windowsTitled(dialogTitle).isEmpty()) << windows.allTitles().join(" | ").toStdString();
    // The login is the user's alone: it never reaches the launcher's log.
    EXPECT_FALSE(run.readFile("zav.log").contains(password.toUtf8()));
    EXPECT_TRUE(run.readFile("zav.log").contains("asks for a login")) << run.readFile("zav.log").toStdString();
}

TEST_F(LauncherSignInTest, CancelShowsTheServersRefusalAndAsksNoMore)
{
    ASSERT_TRUE(run.start());
    const TopLevelWindows::WindowId window = dialog(60000);
    STEP("the server's request for a login opens the sign-in dialog", window != 0, windows.allTitles().join(" | "));
    XdoTool::run({"windowactivate", "--sync", QString::number(window)});
    XdoTool::run({"key", "Escape"});
    const QString shot = work + "/refusal.png";
    STEP("the window shows the server's refusal",
         waitUntil(30000, [&] { return ScreenShot::pixelsOf(refusalColour, shot) > 1000; }, 500), shot);
    // The page's other requests to that server and realm (its icon, say) are refused with no question.
    EXPECT_FALSE(waitUntil(8000, [&] { return !windows.windowsTitled(dialogTitle).isEmpty(); }))
        << "the dialog came back after the cancel";
    for (const QString &sent : loginsSent())
        EXPECT_TRUE(sent.isEmpty()) << "a login was sent after the cancel: " << sent.toStdString();
    EXPECT_EQ(run.process().state(), QProcess::Running) << "the launcher ended after the cancel";
}

} // namespace
