// The real launcher behind a proxy that asks for a login (tinyproxy with BasicAuth), with the portal
// and the print host under a name that only the proxy resolves, so whatever arrives went through it.
// Without a login in the proxy variables the launcher asks for one in its dialog; the answer, typed
// with xdotool, loads the login page, and the print download that the page asks for then goes through
// the proxy with the same login. A wrong answer and a cancel are tried behind login_proxy.py:
// tinyproxy refuses a wrong login with 401 rather than 407, which no browser takes for a proxy's
// question. A proxy a PAC file chooses gets the dialog's login the same way.
#include "LauncherRun.h"
#include "XdoTool.h"
#include "TestProxy.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString worldHost = QStringLiteral("zav.test");
const QString user = QStringLiteral("zav.user");
const QString password = QStringLiteral("s3cret-pass");
const QString dialogTitle = QStringLiteral("Вход на прокси-сервер");
const QString titled = QStringLiteral("ZAV Launcher 1.2");

// The viewer login page asks for doc-42 once loaded.
const char *const loginPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Viewer login</title><script>"
    "window.addEventListener('load', function () {"
    " console.log('Console::{\"action\":\"print\",\"filename\":\"doc-42\"}'); });"
    "</script></head><body><h1>Viewer login</h1></body></html>";

const QByteArray recordingViewer = "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$(dirname \"$0\")/pdf-calls.log\"\n";

class LauncherProxyLoginTest : public ::testing::Test
{
protected:
    virtual TestProxy::Server proxyServer() const { return TestProxy::Server::Tinyproxy; }

    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        proxy = std::make_unique<TestProxy>(
            TestProxy::Options{user, password, "127.0.0.1 " + worldHost.toUtf8(), proxyServer()});
        ASSERT_TRUE(proxy->isRunning()) << proxy->log().toStdString();
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        const TestCertificates certificates = TestCertificates::make();
        portal = startPortal(certificates, htmlPage(loginPage));
        services = std::make_unique<TestServer>(QJsonObject{
            {"routes", QJsonObject{{"/print/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4 a document"}}}}},
            {"default", QJsonObject{{"status", 404}}}});
        ASSERT_TRUE(portal->isRunning() && services->isRunning());
        run.writeSettings(1, 2);
        // Notes whether the proxy variable it was started with carries a login, and whether the
        // launcher handed it the logins by proxy host.
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"
                                               "case \"$https_proxy\" in *@*) login=with ;; *) login=without ;; esac\n"
                                               "case \"$ZAV_PROXY_LOGINS\" in *zav.user*) handed=handed ;; *) handed=none ;; esac\n"
                                               "echo \"$login login, $handed\" >>\"$(dirname \"$0\")/update-starts.log\"\n"));
        ASSERT_TRUE(run.writeProgram("pdf", recordingViewer));
        run.pointEndpointsAt(QStringLiteral("https://%1:%2").arg(worldHost).arg(portal->port()),
                             QStringLiteral("http://%1:%2").arg(worldHost).arg(services->port()), certificates.caFile);
        run.setEnvironment(QStringLiteral("no_proxy"), QString());
        run.setEnvironment(QStringLiteral("NO_PROXY"), QString());
    }

    // The launcher's login dialog once it is on screen; 0 when none comes in time.
    TopLevelWindows::WindowId dialog(int timeoutMs) { return windows.waitForViewable(dialogTitle, timeoutMs); }

    bool loginPageRequested() const
    {
        return portal->requestedPaths().contains(QStringLiteral("/viewer2/login_v/index.php"));
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    std::unique_ptr<TestProxy> proxy;
    LauncherRun run{QStringLiteral("launcher-proxy-login")};
    std::unique_ptr<TestServer> portal;
    std::unique_ptr<TestServer> services;
};

TEST_F(LauncherProxyLoginTest, LoginInTheVariablesGetsThePageWithoutADialog)
{
    const QString withLogin = QStringLiteral("http://zav%2Euser:s3cret%2Dpass@127.0.0.1:%1").arg(proxy->port());
    run.setEnvironment(QStringLiteral("https_proxy"), withLogin);
    run.setEnvironment(QStringLiteral("http_proxy"), withLogin);
    ASSERT_TRUE(run.start());
    STEP("the login page loads through the proxy", waitUntil(60000, [&] { return loginPageRequested(); }),
         proxy->log());
    STEP("the window shows it under the version title",
         waitUntil(30000, [&] { return !windows.windowsTitled(titled).isEmpty(); }), windows.allTitles().join(" | "));
    STEP("the print download went through the proxy",
         waitUntil(30000, [&] { return run.readFile("pdf-calls.log").contains("doc-42.pdf"); }), proxy->log());
    EXPECT_TRUE(windows.windowsTitled(dialogTitle).isEmpty()) << "a login dialog was shown";
    EXPECT_TRUE(proxy->requests().contains(QStringLiteral("CONNECT %1:%2").arg(worldHost).arg(portal->port())))
        << proxy->log().toStdString();
}

TEST_F(LauncherProxyLoginTest, WithoutALoginTheDialogAsksAndTheAnswerLoadsThePage)
{
    const QString bare = QStringLiteral("http://127.0.0.1:%1").arg(proxy->port());
    run.setEnvironment(QStringLiteral("https_proxy"), bare);
    run.setEnvironment(QStringLiteral("http_proxy"), bare);
    ASSERT_TRUE(run.start());

    TopLevelWindows::WindowId window = dialog(60000);
    STEP("the dialog asks for the proxy's login", window != 0, windows.allTitles().join(" | "));
    const QByteArray startsAtTheQuestion = run.readFile("update-starts.log");
    // The user takes a while to answer: the updater's start, 2 s after the window, comes due meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Meanwhile the page's other requests for that proxy are refused without a question of their own,
    // and the updater's start waits for the answer rather than go to the proxy without a login.
    int dialogsShown = 0;
    for (TopLevelWindows::WindowId shown : windows.windowsTitled(dialogTitle))
        dialogsShown += windows.isViewable(shown) ? 1 : 0;
    EXPECT_EQ(dialogsShown, 1) << "one question at a time";
    EXPECT_EQ(run.readFile("update-starts.log"), startsAtTheQuestion) << "the updater started while the question was open";
    XdoTool::typeLogin(window, user, password);
    STEP("the right answer loads the login page through the proxy", waitUntil(60000, [&] { return loginPageRequested(); }),
         proxy->log());
    STEP("the window shows it under the version title",
         waitUntil(30000, [&] { return !windows.windowsTitled(titled).isEmpty(); }), windows.allTitles().join(" | "));
    // The launcher's own download sends the login the user gave.
    STEP("the print download went through the proxy with that login",
         waitUntil(30000, [&] { return run.readFile("pdf-calls.log").contains("doc-42.pdf"); }), proxy->log());
    // The updater reads the proxy login from its environment: it starts, or starts again, with the answer.
    STEP("the updater started with that login",
         waitUntil(30000, [&] { return run.readFile("update-starts.log").contains("with login"); }),
         run.readFile("update-starts.log"));
    const QString print = QStringLiteral("GET http://%1:%2/print/doc-42.pdf").arg(worldHost).arg(services->port());
    const QStringList requests = proxy->requests();
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [&](const QString &request) { return request.startsWith(print); }))
        << proxy->log().toStdString();
}

// The proxy a PAC file chooses asks for a login: the dialog's answer serves the page, the launcher's
// own download and the updater it starts, which gets it by proxy host and no proxy variable, so the
// PAC file keeps choosing its way there too.
TEST_F(LauncherProxyLoginTest, APacFilesProxyGetsTheDialogsLoginOnEveryPath)
{
    TestServer pac(QJsonObject{
        {"routes", QJsonObject{{"/proxy.pac", QJsonObject{{"body", QStringLiteral("function FindProxyForURL(url, host) "
                                                                                  "{ return 'PROXY 127.0.0.1:%1'; }")
                                                                       .arg(proxy->port())}}}}}});
    ASSERT_TRUE(pac.isRunning());
    run.setEnvironment(QStringLiteral("ZAV_PROXY_PAC_URL"), pac.url(QStringLiteral("/proxy.pac")));
    run.setEnvironment(QStringLiteral("https_proxy"), QString());
    run.setEnvironment(QStringLiteral("http_proxy"), QString());
    ASSERT_TRUE(run.start());

    const TopLevelWindows::WindowId window = dialog(60000);
    STEP("the dialog asks for the PAC's proxy's login", window != 0, windows.allTitles().join(" | "));
    XdoTool::typeLogin(window, user, password);
    STEP("the answer loads the login page through the proxy", waitUntil(60000, [&] { return loginPageRequested(); }),
         proxy->log());
    STEP("the print download went through the proxy with that login",
         waitUntil(30000, [&] { return run.readFile("pdf-calls.log").contains("doc-42.pdf"); }), proxy->log());
    STEP("the updater started with the login handed to it, and no proxy variable",
         waitUntil(30000, [&] { return run.readFile("update-starts.log").contains("without login, handed"); }),
         run.readFile("update-starts.log"));
    const QString print = QStringLiteral("GET http://%1:%2/print/doc-42.pdf").arg(worldHost).arg(services->port());
    const QStringList requests = proxy->requests();
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [&](const QString &request) { return request.startsWith(print); }))
        << proxy->log().toStdString();
}

// Behind a proxy that answers a wrong login with 407, as office proxies do.
class LauncherProxyWrongLoginTest : public LauncherProxyLoginTest
{
protected:
    TestProxy::Server proxyServer() const override { return TestProxy::Server::LoginProxy; }

    void startWithoutLogin()
    {
        const QString bare = QStringLiteral("http://127.0.0.1:%1").arg(proxy->port());
        run.setEnvironment(QStringLiteral("https_proxy"), bare);
        run.setEnvironment(QStringLiteral("http_proxy"), bare);
        ASSERT_TRUE(run.start());
    }
};

TEST_F(LauncherProxyWrongLoginTest, AWrongAnswerIsAskedAgainAndTheRightOneLoadsThePage)
{
    startWithoutLogin();
    const TopLevelWindows::WindowId first = dialog(60000);
    STEP("the dialog asks for the proxy's login", first != 0, windows.allTitles().join(" | "));
    // Until the answer, the proxy saw no login at all.
    EXPECT_FALSE(proxy->log().contains("407 wrong login")) << proxy->log().toStdString();
    XdoTool::typeLogin(first, user, QStringLiteral("wrong-pass"));
    // The next question is a new dialog, and may come before a look could see the first one gone.
    TopLevelWindows::WindowId again = 0;
    waitUntil(30000, [&] {
        for (TopLevelWindows::WindowId window : windows.windowsTitled(dialogTitle)) {
            if (window != first && windows.isViewable(window))
                again = window;
        }
        return again != 0;
    });
    STEP("the dialog asks again", again != 0, proxy->log());
    // It asks because the proxy refused the answer the user gave, not for some other reason.
    EXPECT_TRUE(proxy->log().contains("407 wrong login")) << "the wrong answer never reached the proxy:\n"
                                                          << proxy->log().toStdString();
    XdoTool::typeLogin(again, user, password);
    STEP("the right answer loads the login page through the proxy",
         waitUntil(60000, [&] { return loginPageRequested(); }), proxy->log());
    STEP("the window shows it under the version title",
         waitUntil(30000, [&] { return !windows.windowsTitled(titled).isEmpty(); }), windows.allTitles().join(" | "));
}

TEST_F(LauncherProxyWrongLoginTest, CancelLeavesTheRefusalAndAsksNoMore)
{
    startWithoutLogin();
    const TopLevelWindows::WindowId window = dialog(60000);
    STEP("the dialog asks for the proxy's login", window != 0, windows.allTitles().join(" | "));
    XdoTool::run({"windowactivate", "--sync", QString::number(window)});
    XdoTool::run({"key", "Escape"});
    STEP("the dialog goes", waitUntil(10000, [&] { return windows.windowsTitled(dialogTitle).isEmpty(); }),
         windows.allTitles().join(" | "));
    // Whatever the page or the launcher tries next for that proxy is refused without a question.
    EXPECT_FALSE(waitUntil(8000, [&] { return !windows.windowsTitled(dialogTitle).isEmpty(); }))
        << "the dialog came back after the cancel";
    EXPECT_FALSE(loginPageRequested());
    EXPECT_EQ(run.process().state(), QProcess::Running) << "the launcher ended after the cancel";
}

} // namespace
