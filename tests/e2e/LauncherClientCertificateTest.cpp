// The real launcher against a portal that asks every client for a certificate from the test authority,
// with the user's NSS database (in the run's own home) holding one such certificate. On a host the
// policy's client_certificate_hosts lists, the certificate goes without a question; elsewhere the
// launcher asks in its picker dialog, and a cancel there sends none. The server records the common
// name of the certificate each request came with.
#include "LauncherRun.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");
const QString dialogTitle = QStringLiteral("Выбор сертификата");
const QString titled = QStringLiteral("ZAV Launcher 1.2");
const QString userName = QStringLiteral("zav test user");

QString policyFile(const QByteArray &text)
{
    // The folder's owner keeps the write permission, as the policy file is created in it after the
    // permissions are set.
    const QString folder = freshWorkFolder(QStringLiteral("policy"));
    // Read only where root owns it and nobody else may write it, the folder included.
    QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    writeFile(folder + "/policy.ini", text, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return folder + "/policy.ini";
}

class LauncherClientCertificateTest : public ::testing::Test
{
protected:
    // Prepares everything but does not start the launcher: each test first names its policy file
    // in the run's environment, which has to be there before run.start().
    void SetUp() override
    {
        if (QFile::exists(QStringLiteral("/etc/zav/policy.ini")))
            GTEST_SKIP() << "this machine has a policy of its own, which no test file may replace";
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        const TestCertificates certificates = TestCertificates::make(QStringLiteral("client-auth"));
        QString caKey = certificates.caFile;
        // The authority's key is found by name beside its certificate: a path ending in x-ca.pem
        // becomes x-ca.key. A change to that naming would leave the certificate's path here and
        // hand the script the wrong file.
        caKey.replace(QStringLiteral("-ca.pem"), QStringLiteral("-ca.key"));
        QProcess nssdb;
        // With the channels merged, the failure message below also holds what the script wrote to
        // its error output.
        nssdb.setProcessChannelMode(QProcess::MergedChannels);
        nssdb.start(QStringLiteral("sh"), {QStringLiteral(ZAV_TEST_SUPPORT_DIR "/make_client_nssdb.sh"),
                                           certificates.caFile, caKey, userName, run.base() + "home"});
        ASSERT_TRUE(nssdb.waitForFinished(60000) && nssdb.exitCode() == 0) << nssdb.readAll().toStdString();

        // Made only now because it needs the certificates from above. The last TLS value is the
        // authority file for client certificates; the plain portal of the bridge test goes without
        // it.
        portal = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/", QJsonObject{{"body_repeat", QJsonArray{"portal ", 40}}}},
                                               {loginPath, htmlPage("<!doctype html><title>Viewer login</title>"
                                                                    "<h1>Viewer login</h1>")}}},
                        {"default", QJsonObject{{"status", 404}}}},
            TestServer::Tls{certificates.serverCert, certificates.serverKey, {}, certificates.caFile});
        ASSERT_TRUE(portal->isRunning());
        // These two numbers reach the window title as the "1.2" in titled.
        run.writeSettings(1, 2);
        // A script with nothing but its first line exits with 0 at once, so the update program
        // does nothing in these tests.
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
        // One server stands in for both the portal and the print endpoint, as no document is
        // printed here.
        run.pointEndpointsAt(portal->url(), portal->url(), certificates.caFile);
    }

    // The certificate's common name the login page's request came with ("" for none); nothing while
    // no such request has arrived.
    std::optional<QString> loginRequestSubject() const
    {
        // The first login request decides; later ones are not looked at. An empty subject still
        // counts as a request, so callers must tell "" from no value.
        for (const QJsonObject &request : portal->requests()) {
            if (request.value("path").toString() == loginPath)
                return request.value("client_subject").toString();
        }
        return std::nullopt;
    }

    // Returns 0 when no picker became visible in time, so the result of waitUntil() itself is not
    // needed.
    TopLevelWindows::WindowId dialog(int timeoutMs)
    {
        TopLevelWindows::WindowId found = 0;
        waitUntil(timeoutMs, [&] {
            for (TopLevelWindows::WindowId window : windows.windowsTitled(dialogTitle)) {
                // A window can carry the title before it is on screen; only one that can be seen
                // is ready for a screenshot and keys.
                if (windows.isViewable(window))
                    found = window;
            }
            return found != 0;
        });
        return found;
    }

    // Members are built in this order and destroyed in reverse, so the X server is up before the
    // window list and the launcher run are made, and outlives both.
    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-client-certificate")};
    // Stays null when SetUp() skips or fails before the server is made.
    std::unique_ptr<TestServer> portal;
};

TEST_F(LauncherClientCertificateTest, OnAListedHostTheOneCertificateGoesWithoutADialog)
{
    // The portal's host is the second entry, after a comma and a space, so the match also depends
    // on the list being split and trimmed.
    run.setEnvironment(QStringLiteral("ZAV_TEST_POLICY_FILE"),
                       policyFile("[browser]\nclient_certificate_hosts=sso.example.com, 127.0.0.1\n"));
    ASSERT_TRUE(run.start());
    STEP("the login page is asked for", waitUntil(90000, [&] { return loginRequestSubject().has_value(); }),
         QString::fromUtf8(run.readFile("zav.log")));
    // The wait above ends with a login request of either kind; this comparison tells whether the
    // certificate came with it.
    EXPECT_EQ(loginRequestSubject().value_or(QString()), userName)
        << "the page came without the user's certificate: " << run.readFile("zav.log").toStdString();
    STEP("the window shows it under the version title",
         waitUntil(30000, [&] { return !windows.windowsTitled(titled).isEmpty(); }), windows.allTitles().join(" | "));
    // Looked at once the page is up, when the handshake that could have raised the picker is over.
    // Unlike dialog(), this counts hidden windows too.
    EXPECT_TRUE(windows.windowsTitled(dialogTitle).isEmpty()) << "the picker was shown";
    const QString log = QString::fromUtf8(run.readFile("zav.log"));
    // Shows that the certificate went by the policy's rule, which the server's record of the
    // subject cannot tell.
    EXPECT_TRUE(log.contains(QStringLiteral("sent without asking: ") + userName)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("PRIVATE KEY"))) << log.toStdString();
}

TEST_F(LauncherClientCertificateTest, ElsewhereThePickerAsksAndCancelSendsNone)
{
    run.setEnvironment(QStringLiteral("ZAV_TEST_POLICY_FILE"),
                       policyFile("[browser]\nclient_certificate_hosts=sso.example.com\n"));
    ASSERT_TRUE(run.start());
    // The long limit covers the launcher's whole start, not just the dialog's opening.
    const TopLevelWindows::WindowId window = dialog(90000);
    STEP("the picker asks", window != 0,
         windows.allTitles().join(" | ") + "\n" + QString::fromUtf8(run.readFile("zav.log")));
    const QString shot = freshWorkFolder(QStringLiteral("client-certificate")) + "/picker.png";
    // The exit code is not used: if the capture fails or is cut off after 20 seconds, the check
    // for the file below reports it.
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", QString::number(window), shot});
    std::cout << "[ screenshot ] " << shot.toStdString() << std::endl;
    EXPECT_TRUE(QFile::exists(shot));
    // The handshake waits for the answer: nothing of the page has been asked for yet.
    EXPECT_FALSE(loginRequestSubject().has_value());

    // Escape is the dialog's Cancel.
    const QString id = QString::number(window);
    // The key press below names no window and goes to whichever has the focus. Both calls
    // therefore wait until the picker is active and focused, or Escape could land elsewhere and
    // the handshake would go on waiting.
    QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", "--sync", id});
    QProcess::execute(QStringLiteral("xdotool"), {"windowfocus", "--sync", id});
    QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"});
    STEP("the login page is asked for after the cancel",
         waitUntil(60000, [&] { return loginRequestSubject().has_value(); }), QString::fromUtf8(run.readFile("zav.log")));
    // The fallback "?" keeps a missing request from passing as one without a certificate, since
    // both would otherwise compare equal to the empty string.
    EXPECT_EQ(loginRequestSubject().value_or(QStringLiteral("?")), QString()) << "a certificate was sent";
    STEP("the window shows the page without one",
         waitUntil(30000, [&] { return !windows.windowsTitled(titled).isEmpty(); }), windows.allTitles().join(" | "));
    const QString log = QString::fromUtf8(run.readFile("zav.log"));
    // An empty subject does not say why no certificate came; this log line ties it to the user's
    // cancel and to the portal's host.
    EXPECT_TRUE(log.contains(QStringLiteral("the user chose no certificate: none sent to 127.0.0.1"))) << log.toStdString();
}

} // namespace
