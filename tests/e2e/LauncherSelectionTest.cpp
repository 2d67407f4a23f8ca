// The real launcher chooses its portal server among local HTTPS servers, each standing for one of the
// configured bases; the chosen server's log shows the viewer login page, the others' show nothing of it.
#include "LauncherRun.h"
#include "TestServer.h"
#include "XvfbServer.h"
#include "Waiting.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");

// A portal base: a long enough body at "/" and a small viewer login page.
QJsonObject portalConfig(const QString &name)
{
    return QJsonObject{
        {"routes",
         QJsonObject{{"/", QJsonObject{{"body_repeat", QJsonArray{name + " ", 200 / (name.size() + 1) + 1}}}},
                     {loginPath, QJsonObject{{"body", "<!doctype html><title>" + name + "</title><h1>" + name + "</h1>"},
                                             {"headers", QJsonObject{{"Content-Type", "text/html"}}}}}}},
        {"default", QJsonObject{{"status", 404}}}};
}

class LauncherSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        certificates = TestCertificates::make();
        const TestServer::Tls tls{certificates.serverCert, certificates.serverKey};
        for (const char *name : {"primary", "mirror1", "mirror2", "intl", "run-type-base"})
            servers[name] = std::make_unique<TestServer>(portalConfig(name), tls);
        // Down: it takes the connection and drops it without an answer.
        servers["eu"] = std::make_unique<TestServer>(QJsonObject{{"default", QJsonObject{{"reset", true}}}}, tls);
        // The updater finds no manifest and ends.
        updates = std::make_unique<TestServer>(QJsonObject{{"default", QJsonObject{{"status", 404}}}});
        for (const auto &server : servers)
            ASSERT_TRUE(server.second->isRunning()) << server.first;
        ASSERT_TRUE(updates->isRunning());

        run.setEnvironment("ZAV_PRIMARY_PORTAL_URL", servers["primary"]->url());
        run.setEnvironment("ZAV_MIRROR_PORTAL_URL_1", servers["mirror1"]->url());
        run.setEnvironment("ZAV_MIRROR_PORTAL_URL_2", servers["mirror2"]->url());
        run.setEnvironment("ZAV_EU_PORTAL_URL", servers["eu"]->url());
        run.setEnvironment("ZAV_INTL_PORTAL_URL", servers["intl"]->url());
        run.setEnvironment("ZAV_PRINT_BASE_URL", updates->url("/print/"));
        run.setEnvironment("ZAV_UPDATE_MANIFEST_URL", updates->url("/upd.json"));
        run.setEnvironment("ZAV_CA_BUNDLE", certificates.caFile);
    }

    // Waits for a login page request at any server; names the server that got it.
    QString serverShowingLogin()
    {
        QString found;
        waitUntil(60000, [&] {
            for (const auto &server : servers) {
                if (server.second->requestedPaths().contains(loginPath))
                    found = QString::fromStdString(server.first);
            }
            return !found.isEmpty();
        });
        return found;
    }

    std::string requestLog() const
    {
        std::string text;
        for (const auto &server : servers)
            text += server.first + ": " + server.second->requestedPaths().join(' ').toStdString() + "\n";
        return text;
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    LauncherRun run{QStringLiteral("launcher-selection")};
    TestCertificates certificates;
    std::map<std::string, std::unique_ptr<TestServer>> servers;
    std::unique_ptr<TestServer> updates;
};

TEST_F(LauncherSelectionTest, OutsideRuTheInternationalBaseIsChosenWhenTheEuBaseIsDown)
{
    run.setEnvironment("LANG", "en_US.UTF-8");
    run.setEnvironment("ZAV_RUN_TYPE_URL", servers["run-type-base"]->url("/run_type.txt"));
    ASSERT_TRUE(run.start());

    ASSERT_EQ(serverShowingLogin(), "intl") << requestLog();
    // Probed, verified, then opened; with the launcher's own user agent.
    const QList<QJsonObject> intl = servers["intl"]->requests();
    ASSERT_GE(intl.size(), 3) << requestLog();
    EXPECT_EQ(intl[0].value("path").toString(), "/");
    EXPECT_EQ(intl[1].value("path").toString(), "/");
    EXPECT_EQ(intl[2].value("path").toString(), loginPath);
    EXPECT_EQ(intl[0].value("headers").toObject().value("user-agent").toString(), "Kelmora Launcher");
    EXPECT_EQ(servers["eu"]->requestedPaths(), QStringList{"/"}) << requestLog();
    for (const char *untouched : {"primary", "mirror1", "mirror2", "run-type-base"})
        EXPECT_TRUE(servers[untouched]->requests().isEmpty()) << untouched << "\n" << requestLog();
}

TEST_F(LauncherSelectionTest, InRuTheBaseNamedByTheRunTypeDocumentIsChosen)
{
    // The document must be at least 50 characters long: whitespace around the object pads it.
    const QString document = QStringLiteral("{\"url\":\"%1\"}").arg(servers["run-type-base"]->url()).leftJustified(64, ' ');
    TestServer runType(QJsonObject{{"routes", QJsonObject{{"/run_type.txt", QJsonObject{{"body", document}}}}}},
                       {certificates.serverCert, certificates.serverKey});
    ASSERT_TRUE(runType.isRunning());
    run.setEnvironment("LC_ALL", "ru_RU.UTF-8");
    run.setEnvironment("ZAV_RUN_TYPE_URL", runType.url("/run_type.txt"));
    ASSERT_TRUE(run.start());

    ASSERT_EQ(serverShowingLogin(), "run-type-base") << requestLog();
    EXPECT_EQ(runType.requestedPaths(), QStringList{"/run_type.txt"});
    const QStringList chosen = servers["run-type-base"]->requestedPaths();
    ASSERT_GE(chosen.size(), 2) << requestLog();
    EXPECT_EQ(chosen[0], "/") << "the base is verified before it is opened";
    EXPECT_EQ(chosen[1], loginPath);
    for (const char *untouched : {"primary", "mirror1", "mirror2", "eu", "intl"})
        EXPECT_TRUE(servers[untouched]->requests().isEmpty()) << untouched << "\n" << requestLog();
}

} // namespace
