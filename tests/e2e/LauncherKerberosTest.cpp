// The real launcher in a Kerberos realm of its own (negotiate_world.py: a KDC on loopback, the realm
// ZAV.TEST, the service HTTP/localhost in a keytab, the user's ticket taken with kinit) and an intranet
// server that signs users in with Negotiate. The portal's login page sends the window there. With the
// server's host on the single sign-on list the engine sends the user's ticket and the page loads with
// no dialog; with another host on the list the server's refusal stays.
//
// The service's host is "localhost": the engine builds the service principal from the host name it
// resolves, and localhost resolves on every machine with no change to the system's name lookup and
// no engine switch that only the tests would pass.
#include "LauncherRun.h"
#include "ScreenShot.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString signInDialogTitle = QStringLiteral("Вход на сервер");
const QString intranetHost = QStringLiteral("localhost");
// The intranet page once signed in, and its refusal, fill the window with these.
const QColor pageColour(0x2E, 0x8B, 0x57);
const QColor refusalColour(0x7B, 0x3F, 0xA0);

// negotiate_world.py, stopped when destroyed.
class NegotiateWorld
{
public:
    explicit NegotiateWorld(const QString &folder) : m_folder(folder)
    {
        // The system's python: python3-gssapi is installed for it.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(ZAV_TEST_SUPPORT_DIR "/negotiate_world.py"), "--dir", folder, "--service-host",
                         intranetHost, "--port-file", folder + "/port", "--log", folder + "/requests.log"});
        // Nothing runs an event loop here: the password is handed over before going on.
        m_process.waitForStarted(10000);
        m_process.write("kinit-pass-42\n");
        m_process.waitForBytesWritten(10000);
        m_process.closeWriteChannel();
        waitUntil(60000, [&] {
            QFile portFile(folder + "/port");
            if (portFile.open(QIODevice::ReadOnly))
                m_port = portFile.readAll().trimmed().toInt();
            return m_port != 0 || m_process.state() == QProcess::NotRunning;
        });
    }
    ~NegotiateWorld()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    int port() const { return m_port; }
    QString failure()
    {
        m_process.waitForFinished(1000);
        return QString::fromUtf8(m_process.readAllStandardError());
    }
    // KRB5_CONFIG and KRB5CCNAME for the browser.
    QList<QPair<QString, QString>> clientEnvironment() const
    {
        QList<QPair<QString, QString>> variables;
        QFile file(m_folder + "/client.env");
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const int equals = line.indexOf('=');
                if (equals > 0)
                    variables.append({QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1))});
            }
        }
        return variables;
    }
    // One object per request: {"path", "token": whether one came, "principal": whom it proved}.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> found;
        QFile file(m_folder + "/requests.log");
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    found << QJsonDocument::fromJson(line).object();
            }
        }
        return found;
    }
    QString requestsText() const
    {
        QFile file(m_folder + "/requests.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_folder;
    QProcess m_process;
    int m_port = 0;
};

class LauncherKerberosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        world = std::make_unique<NegotiateWorld>(work);
        ASSERT_NE(world->port(), 0) << world->failure().toStdString();
        run.writeSettings(1, 2);
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
        intranetUrl = QStringLiteral("http://%1:%2/intranet/").arg(intranetHost).arg(world->port());
        portal = startPortal(certificates, QJsonObject{{"redirect", intranetUrl}});
        ASSERT_TRUE(portal && portal->isRunning());
        run.pointEndpointsAt(portal->url(), QStringLiteral("http://127.0.0.1:9"), certificates.caFile);
        run.setEnvironment(QStringLiteral("ZAV_ALLOWED_HOSTS"), intranetHost);
        for (const auto &variable : world->clientEnvironment())
            run.setEnvironment(variable.first, variable.second);
    }

    bool signedIn() const
    {
        const QList<QJsonObject> requests = world->requests();
        return std::any_of(requests.cbegin(), requests.cend(), [](const QJsonObject &request) {
            return request.value("principal").toString() == QLatin1String("zav.user@ZAV.TEST");
        });
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-kerberos")};
    QString work = freshWorkFolder(QStringLiteral("launcher-kerberos"));
    TestCertificates certificates = TestCertificates::make();
    std::unique_ptr<NegotiateWorld> world;
    std::unique_ptr<TestServer> portal;
    QString intranetUrl;
};

TEST_F(LauncherKerberosTest, AHostOnTheListGetsTheUsersTicketWithNoDialog)
{
    run.setEnvironment(QStringLiteral("ZAV_AUTH_NEGOTIATE_HOSTS"), intranetHost);
    ASSERT_TRUE(run.start());
    STEP("the intranet server gets the user's ticket", waitUntil(60000, [&] { return signedIn(); }),
         world->requestsText());
    const QString shot = work + "/signed-in.png";
    STEP("the window shows the intranet page", waitUntil(30000, [&] { return ScreenShot::pixelsOf(pageColour, shot) > 1000; }, 500),
         shot);
    EXPECT_TRUE(windows.windowsTitled(signInDialogTitle).isEmpty()) << windows.allTitles().join(" | ").toStdString();
    EXPECT_TRUE(run.readFile("zav.log").contains("single sign-on (Kerberos) for localhost"))
        << run.readFile("zav.log").toStdString();
}

TEST_F(LauncherKerberosTest, AHostOffTheListGetsNoTicketAndTheRefusalStays)
{
    run.setEnvironment(QStringLiteral("ZAV_AUTH_NEGOTIATE_HOSTS"), QStringLiteral("other.zav.test"));
    ASSERT_TRUE(run.start());
    STEP("the intranet server is asked", waitUntil(60000, [&] { return !world->requests().isEmpty(); }),
         portal->requestedPaths().join(' '));
    const QString shot = work + "/refused.png";
    STEP("the window shows the server's refusal",
         waitUntil(30000, [&] { return ScreenShot::pixelsOf(refusalColour, shot) > 1000; }, 500), shot);
    for (const QJsonObject &request : world->requests())
        EXPECT_FALSE(request.value("token").toBool()) << world->requestsText().toStdString();
    EXPECT_TRUE(windows.windowsTitled(signInDialogTitle).isEmpty()) << windows.allTitles().join(" | ").toStdString();
}

} // namespace
