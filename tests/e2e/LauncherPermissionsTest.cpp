// The real launcher's answers to what pages ask to use. A portal page (a trusted host) asks for
// notifications and shows one: it reaches the desktop's notification service, here a stand-in on a
// private session bus. A foreign site framed in that page asks for the camera: refused without a
// question. The portal page's own camera request is the user's to answer, once for the run.
#include "LauncherRun.h"
#include "NamedRows.h"
#include "NotificationBus.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XdoTool.h"
#include "XvfbServer.h"
#include "startup/EngineSetup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");
const QString dialogTitle = QStringLiteral("Запрос разрешения");

// Asks for the camera and reports the outcome to its own server: no console needed to see it.
const QString cameraScript = QStringLiteral(
    "function askCamera(n) {"
    " return navigator.mediaDevices.getUserMedia({video: true}).then("
    "  function () { return fetch('/camera/' + n + '/granted'); },"
    "  function (e) { return fetch('/camera/' + n + '/denied-' + e.name); }); }");

class LauncherPermissionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(bus.isRunning()) << "no private session bus with the stand-in notification service";
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        run.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // Xvfb has no camera, and without one the engine refuses a camera request before anyone is
        // asked: its fake camera lets the request reach the launcher. These replace the launcher's
        // switches, so the launcher's own come along unchanged.
        run.setEnvironment(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                           (EngineSetup::chromiumSwitches() << QStringLiteral("--use-fake-device-for-media-stream"))
                               .join(QLatin1Char(' ')));
        run.writeSettings(1, 2);
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
    }

    // A foreign site on 127.0.0.2 (a host of its own, trusted by nothing) whose camera page asks for
    // the camera once loaded, and the portal on 127.0.0.1 with this login page; "FOREIGN" in it stands
    // for the foreign site's address.
    void startWorld(QString loginPage)
    {
        foreign = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/camera.html", htmlPage("<!doctype html><script>" + cameraScript +
                                                                         ";askCamera(1);</script>")}}},
                        {"default", QJsonObject{{"status", 204}}}},
            TestServer::Tls{certificates.serverCert, certificates.serverKey}, QStringLiteral("127.0.0.2"));
        ASSERT_TRUE(foreign->isRunning());
        portal = startPortal(certificates, htmlPage(loginPage.replace(QStringLiteral("FOREIGN"), foreign->url())), 204);
        ASSERT_TRUE(portal->isRunning());
        run.pointEndpointsAt(portal->url(), portal->url(), certificates.caFile);
        ASSERT_TRUE(run.start());
    }

    static bool requested(const TestServer &server, const QString &prefix)
    {
        for (const QString &path : server.requestedPaths()) {
            if (path.startsWith(prefix))
                return true;
        }
        return false;
    }

    bool dialogShown() const
    {
        for (TopLevelWindows::WindowId window : windows.windowsTitled(dialogTitle)) {
            if (windows.isViewable(window))
                return true;
        }
        return false;
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    NotificationBus bus;
    LauncherRun run{QStringLiteral("launcher-permissions")};
    TestCertificates certificates = TestCertificates::make(QStringLiteral("permissions"));
    std::unique_ptr<TestServer> portal;
    std::unique_ptr<TestServer> foreign;
};

TEST_F(LauncherPermissionsTest, ThePortalsNotificationReachesTheDesktopAndAForeignCameraRequestIsRefusedUnasked)
{
    ASSERT_NO_FATAL_FAILURE(startWorld(QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Viewer login</title><script>"
        "window.addEventListener('load', function () {"
        " Notification.requestPermission().then(function (answer) {"
        "  fetch('/notification/' + answer);"
        "  if (answer === 'granted') new Notification('Новый документ', {body: 'Счёт <b>7</b> готов'})"
        "   .onclick = function () { fetch('/notification/clicked'); };"
        " }); });"
        "</script></head><body><h1>Viewer login</h1>"
        "<iframe src=\"FOREIGN/camera.html\" allow=\"camera\"></iframe></body></html>")));

    STEP("the portal page is granted notifications",
         waitUntil(90000, [&] { return requested(*portal, "/notification/"); }),
         portal->requestedPaths().join(' ') + "\n" + QString::fromUtf8(run.readFile("zav.log")));
    EXPECT_TRUE(portal->requestedPaths().contains("/notification/granted")) << portal->requestedPaths().join(' ').toStdString();
    STEP("its notification reaches the desktop's service", waitUntil(30000, [&] { return !bus.notifications().isEmpty(); }),
         QString::fromUtf8(run.readFile("zav.log")));
    const QJsonObject shown = bus.notifications().first();
    EXPECT_EQ(shown.value("summary").toString(), QStringLiteral("Новый документ"));
    // The page's markup stays text on the desktop.
    EXPECT_EQ(shown.value("body").toString(), QStringLiteral("Счёт &lt;b&gt;7&lt;/b&gt; готов"));
    // A click on it on the desktop reaches the page's own handler and brings the minimized window back.
    EXPECT_TRUE(shown.value("actions").toArray().contains(QStringLiteral("default")));
    const TopLevelWindows::WindowId window = windows.waitForViewable(QStringLiteral("ZAV Launcher 1.2"), 10000);
    ASSERT_NE(window, TopLevelWindows::WindowId{});
    XdoTool::run({"windowminimize", "--sync", QString::number(window)});
    ASSERT_TRUE(waitUntil(10000, [&] { return !windows.isViewable(window); }));
    ASSERT_TRUE(bus.invokeAction(uint(shown.value("id").toInt()), QStringLiteral("default")));
    EXPECT_TRUE(waitUntil(20000, [&] { return portal->requestedPaths().contains("/notification/clicked"); }))
        << portal->requestedPaths().join(' ').toStdString() << "\n" << run.readFile("zav.log").toStdString();
    EXPECT_TRUE(waitUntil(10000, [&] { return windows.isViewable(window); })) << "the window stayed minimized";

    STEP("the foreign frame's camera request is answered",
         waitUntil(60000, [&] { return requested(*foreign, "/camera/1/"); }),
         foreign->requestedPaths().join(' ') + "\n" + QString::fromUtf8(run.readFile("zav.log")));
    EXPECT_TRUE(requested(*foreign, "/camera/1/denied-NotAllowedError")) << foreign->requestedPaths().join(' ').toStdString();
    EXPECT_FALSE(dialogShown()) << "a question was shown for the foreign site";
    const QString log = QString::fromUtf8(run.readFile("zav.log"));
    EXPECT_TRUE(log.contains("refused the camera to 127.0.0.2 without asking")) << log.toStdString();
}

// The clipboard: a portal page may write and read it. A foreign site framed in it may not read it.
TEST_F(LauncherPermissionsTest, ThePortalsPageUsesTheClipboardAndAForeignFrameCannotReadIt)
{
    const QString clipboardScript = QStringLiteral(
        "function tryClipboard(text) {"
        " return navigator.clipboard.writeText(text).then(function () { return navigator.clipboard.readText(); })"
        "  .then(function (t) { return fetch('/clipboard/read-' + encodeURIComponent(t)); },"
        "        function (e) { return fetch('/clipboard/failed-' + e.name); }); }");
    foreign = std::make_unique<TestServer>(
        QJsonObject{{"routes", QJsonObject{{"/clipboard.html",
                                            htmlPage("<!doctype html><script>" + clipboardScript +
                                                     ";window.addEventListener('message', function () {"
                                                     " tryClipboard('from-foreign'); });</script>")}}},
                    {"default", QJsonObject{{"status", 204}}}},
        TestServer::Tls{certificates.serverCert, certificates.serverKey}, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(foreign->isRunning());
    // The frame tries once the portal page is done with its own try.
    portal = startPortal(
        certificates,
        htmlPage("<!doctype html><html><head><meta charset=\"utf-8\"><title>Viewer login</title><script>" +
                 clipboardScript +
                 ";window.addEventListener('load', function () { tryClipboard('from-portal').then(function () {"
                 " document.querySelector('iframe').contentWindow.postMessage('go', '*'); }); });"
                 "</script></head><body><h1>Viewer login</h1><iframe src=\"" +
                 foreign->url("/clipboard.html") + "\"></iframe></body></html>"),
        204);
    ASSERT_TRUE(portal->isRunning());
    run.pointEndpointsAt(portal->url(), portal->url(), certificates.caFile);
    ASSERT_TRUE(run.start());

    STEP("the portal page's try ends", waitUntil(90000, [&] { return requested(*portal, "/clipboard/"); }),
         portal->requestedPaths().join(' ') + "\n" + QString::fromUtf8(run.readFile("zav.log")));
    EXPECT_TRUE(portal->requestedPaths().contains("/clipboard/read-from-portal"))
        << portal->requestedPaths().join(' ').toStdString();
    STEP("the foreign frame's try ends", waitUntil(30000, [&] { return requested(*foreign, "/clipboard/"); }),
         foreign->requestedPaths().join(' '));
    EXPECT_TRUE(requested(*foreign, "/clipboard/failed-")) << foreign->requestedPaths().join(' ').toStdString();
}

// The user's answer to the question for the portal's camera, and what the page gets from it.
struct AnswerCase
{
    const char *name;
    QStringList keys; // typed into the question
    QString outcome;  // the path's last part the page fetches after each request
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class LauncherPermissionAnswer : public LauncherPermissionsTest, public ::testing::WithParamInterface<AnswerCase>
{
};

// The portal's own camera request asks the user; the answer holds for the run, so the page's second
// request gets the same without another question.
TEST_P(LauncherPermissionAnswer, ThePortalsCameraRequestAsksOnceForTheRun)
{
    const AnswerCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWorld(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Viewer login</title><script>" + cameraScript +
        ";window.addEventListener('load', function () {"
        " askCamera(1).then(function () { return askCamera(2); }); });"
        "</script></head><body><h1>Viewer login</h1></body></html>"));

    TopLevelWindows::WindowId dialog = 0;
    waitUntil(90000, [&] {
        for (TopLevelWindows::WindowId window : windows.windowsTitled(dialogTitle)) {
            if (windows.isViewable(window))
                dialog = window;
        }
        return dialog != 0;
    });
    STEP("the question for the portal's camera is shown", dialog != 0,
         windows.allTitles().join(" | ") + "\n" + QString::fromUtf8(run.readFile("zav.log")));
    const QString shot = freshWorkFolder(QStringLiteral("permission")) + "/question.png";
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", QString::number(dialog), shot});
    std::cout << "[ screenshot ] " << shot.toStdString() << std::endl;
    EXPECT_FALSE(requested(*portal, "/camera/")) << "the page had its answer before the user";

    const QString id = QString::number(dialog);
    QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", "--sync", id});
    QProcess::execute(QStringLiteral("xdotool"), {"windowfocus", "--sync", id});
    for (const QString &key : c.keys)
        QProcess::execute(QStringLiteral("xdotool"), {"key", key});
    STEP("the page's second request is answered", waitUntil(60000, [&] { return requested(*portal, "/camera/2/"); }),
         portal->requestedPaths().join(' ') + "\n" + QString::fromUtf8(run.readFile("zav.log")));
    EXPECT_TRUE(portal->requestedPaths().contains("/camera/1/" + c.outcome)) << portal->requestedPaths().join(' ').toStdString();
    EXPECT_TRUE(portal->requestedPaths().contains("/camera/2/" + c.outcome)) << portal->requestedPaths().join(' ').toStdString();
    EXPECT_FALSE(dialogShown()) << "the question was asked again";
    const QString log = QString::fromUtf8(run.readFile("zav.log"));
    EXPECT_EQ(log.count("asking the user whether 127.0.0.1 may use the camera"), 1) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LauncherPermissionAnswer,
    ::testing::Values(
        // Escape closes the question without an answer: a refusal.
        AnswerCase{"refused by closing", {"Escape"}, QStringLiteral("denied-NotAllowedError")},
        // The refusal has the focus; the grant is the button before it.
        AnswerCase{"granted", {"shift+Tab", "space"}, QStringLiteral("granted")}),
    NamedRows());

} // namespace
