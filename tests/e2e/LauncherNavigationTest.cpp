// The real launcher with its portal bases, run-type and print hosts and one foreign site, each on a
// loopback address of its own (127.0.0.x) and all on one port, so the pages can name each other. The
// portal page tries to take the window to the foreign site by a link, a script and a server redirect;
// each address must reach the default browser (a stand-in xdg-open first in PATH) while the foreign
// server hears nothing and the portal page stays. Then the page walks the window through every
// trusted host, each page announcing itself. A second run lists the foreign host as allowed: it then
// opens in the window.
#include "LauncherRun.h"
#include "TestServer.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");
const QString foreignHost = QStringLiteral("127.0.0.2");
const QString printHost = QStringLiteral("127.0.0.3");
// The portal bases and the run-type host. Outside ru-RU the EU base is chosen first.
const std::map<QString, QString> portalHosts{{"ZAV_PRIMARY_PORTAL_URL", "127.0.0.1"},
                                             {"ZAV_MIRROR_PORTAL_URL_1", "127.0.0.4"},
                                             {"ZAV_MIRROR_PORTAL_URL_2", "127.0.0.5"},
                                             {"ZAV_EU_PORTAL_URL", "127.0.0.6"},
                                             {"ZAV_INTL_PORTAL_URL", "127.0.0.7"},
                                             {"ZAV_RUN_TYPE_URL", "127.0.0.8"}};
const QString chosenHost = QStringLiteral("127.0.0.6");

QJsonObject html(const QString &body)
{
    return QJsonObject{{"body", body},
                       {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}}};
}

// The portal's viewer login page: three ways out to the foreign site, each followed by a report of
// where the page is, then the walk through the trusted hosts.
QString leavingPage()
{
    return QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Viewer login</title></head>
<body><a id="out">elsewhere</a>
<script>
var port = location.port;
var foreign = "http://%1:" + port;
var hops = [%2];
function beacon(path) { return fetch(path, { cache: "no-store" }).catch(function () {}); }
function pause(ms) { return new Promise(function (done) { setTimeout(done, ms); }); }
function here() { return encodeURIComponent(location.href); }
(async function () {
  await beacon("/beacon/start");
  var link = document.getElementById("out");
  link.href = foreign + "/link-target?from=link";
  link.click();
  await pause(3000);
  await beacon("/beacon/after-link?at=" + here());
  location.href = foreign + "/script-target?from=script";
  await pause(3000);
  await beacon("/beacon/after-script?at=" + here());
  location.href = "/redirect-out";
  await pause(3000);
  await beacon("/beacon/after-redirect?at=" + here());
  location.href = hops[0] + "?rest=" + encodeURIComponent(hops.slice(1).join(" "));
})();
</script>
</body></html>
)");
}

QString hopList()
{
    QStringList hops{QStringLiteral("\"http://%1:\" + port + \"/print/hop.html\"").arg(printHost)};
    for (const auto &[variable, host] : portalHosts) {
        if (host != chosenHost)
            hops << QStringLiteral("\"https://%1:\" + port + \"/hop.html\"").arg(host);
    }
    return hops.join(QStringLiteral(", "));
}

// One stop of the walk: says it is here, then goes on to the next address.
const QString hopPage = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Hop</title></head><body>
<script>
var rest = new URLSearchParams(location.search).get("rest") || "";
var list = rest ? rest.split(" ") : [];
fetch("/beacon/hop", { cache: "no-store" }).catch(function () {}).then(function () {
  if (list.length) location.href = list[0] + "?rest=" + encodeURIComponent(list.slice(1).join(" "));
  else fetch("/beacon/walk-done", { cache: "no-store" });
});
</script>
</body></html>
)");

const QString foreignPage = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Foreign</title></head><body>
<script>fetch("/beacon/foreign-ran", { cache: "no-store" });</script>
</body></html>
)");

class LauncherNavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        foreign = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/link-target", html(foreignPage)}}}, {"default", QJsonObject{{"status", 204}}}},
            TestServer::Tls{}, foreignHost);
        ASSERT_TRUE(foreign->isRunning());
        const int port = foreign->port();

        certificates = TestCertificates::make();
        const QJsonObject portal{
            {"routes",
             QJsonObject{{"/", QJsonObject{{"body", QString(200, 'p')}}},
                         {loginPath, html(leavingPage().arg(foreignHost, hopList()))},
                         {"/hop.html", html(hopPage)},
                         {"/redirect-out", QJsonObject{{"redirect", foreign->url("/redirect-target?from=redirect")}}},
                         {"/favicon.ico", QJsonObject{{"status", 404}}}}},
            {"default", QJsonObject{{"status", 204}}}};
        for (const auto &[variable, host] : portalHosts) {
            servers[host] = std::make_unique<TestServer>(portal, TestServer::Tls{certificates.serverCert, certificates.serverKey},
                                                         host, port);
            ASSERT_TRUE(servers[host]->isRunning()) << host.toStdString() << " on port " << port;
            run.setEnvironment(variable, variable == "ZAV_RUN_TYPE_URL" ? servers[host]->url("/run_type.txt")
                                                                       : servers[host]->url());
        }
        print = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/print/hop.html", html(hopPage)}}}, {"default", QJsonObject{{"status", 404}}}},
            TestServer::Tls{}, printHost, port);
        ASSERT_TRUE(print->isRunning()) << "print host on port " << port;
        run.setEnvironment("ZAV_PRINT_BASE_URL", print->url("/print/"));
        run.setEnvironment("ZAV_UPDATE_MANIFEST_URL", print->url("/upd.json"));
        run.setEnvironment("ZAV_CA_BUNDLE", certificates.caFile);

        // The default browser's stand-in records its environment and its arguments.
        const QString bin = run.base() + "bin";
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile standIn(bin + "/xdg-open");
        ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
        standIn.write(QStringLiteral("#!/bin/sh\n"
                                     "env > '%1/xdg-open-env.log'\n"
                                     "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo end; } >> '%1/xdg-open.log'\n")
                          .arg(run.base())
                          .toUtf8());
        standIn.close();
        ASSERT_TRUE(standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner));
        run.setEnvironment("PATH", bin + ":" + qEnvironmentVariable("PATH"));
    }

    QString handedOver() const
    {
        QFile log(run.base() + "xdg-open.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    QString requestLog() const
    {
        QString text = "foreign: " + foreign->requestedPaths().join(' ') + "\nprint: " + print->requestedPaths().join(' ');
        for (const auto &[host, server] : servers)
            text += "\n" + host + ": " + server->requestedPaths().join(' ');
        return text + "\nxdg-open:\n" + handedOver();
    }
    QStringList chosenPaths() const { return servers.at(chosenHost)->requestedPaths(); }
    bool chosenGot(const QString &prefix) const
    {
        for (const QString &path : chosenPaths()) {
            if (path.startsWith(prefix))
                return true;
        }
        return false;
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    LauncherRun run{QStringLiteral("launcher-navigation")};
    TestCertificates certificates;
    std::unique_ptr<TestServer> foreign;
    std::unique_ptr<TestServer> print;
    std::map<QString, std::unique_ptr<TestServer>> servers;
};

TEST_F(LauncherNavigationTest, ForeignSitesGoToTheDefaultBrowserTrustedHostsLoadInside)
{
    STEP("start the launcher", run.start(), run.process().errorString());
    STEP("the chosen portal's login page runs",
         waitUntil(90000, [&] { return chosenPaths().contains("/beacon/start"); }), requestLog());

    const QString foreignBase = foreign->url();
    const QString loginAt = "?at=" + QString::fromLatin1(QUrl::toPercentEncoding(servers.at(chosenHost)->url(loginPath)));
    const QStringList expectedHandOvers{foreignBase + "/link-target?from=link", foreignBase + "/script-target?from=script",
                                        foreignBase + "/redirect-target?from=redirect"};
    const char *const ways[] = {"link", "script", "redirect"};
    for (int i = 0; i < 3; ++i) {
        const QString way = QString::fromLatin1(ways[i]);
        STEP(("the " + way + "'s address reaches the default browser").toStdString(),
             waitUntil(30000, [&] { return handedOver().contains("arg=" + expectedHandOvers[i] + "\n"); }), requestLog());
        STEP(("after the " + way + " the window is still on the portal page").toStdString(),
             waitUntil(30000, [&] { return chosenGot("/beacon/after-" + way + loginAt); }), requestLog());
    }

    // Every trusted host's page loads in the window and runs there.
    QString lastHost;
    for (const auto &[variable, host] : portalHosts)
        lastHost = host == chosenHost ? lastHost : host;
    const TestServer &lastStop = *servers.at(lastHost);
    STEP("the walk through the trusted hosts ends",
         waitUntil(60000, [&] { return lastStop.requestedPaths().contains("/beacon/walk-done"); }), requestLog());
    STEP("the print host's page ran in the window", print->requestedPaths().contains("/beacon/hop"), requestLog());
    for (const auto &[host, server] : servers) {
        if (host != chosenHost)
            STEP((host + "'s page ran in the window").toStdString(), server->requestedPaths().contains("/beacon/hop"),
                 requestLog());
    }

    STEP("the foreign server heard nothing from the launcher", foreign->requests().isEmpty(), requestLog());
    QString expectedLog;
    for (const QString &address : expectedHandOvers)
        expectedLog += "argc=1\narg=" + address + "\nend\n";
    STEP("each address went to the default browser once, as one argument", handedOver() == expectedLog, requestLog());
    STEP("the portal's login page loaded once", chosenPaths().count(loginPath) == 1, requestLog());

    // The default browser gets the user's environment, not the launcher's engine settings.
    QFile environmentLog(run.base() + "xdg-open-env.log");
    STEP("the stand-in's environment recorded", environmentLog.open(QIODevice::ReadOnly), environmentLog.fileName());
    const QByteArray environment = "\n" + environmentLog.readAll();
    for (const char *name : {"QTWEBENGINEPROCESS_PATH", "QTWEBENGINE_DISABLE_SANDBOX"}) {
        if (qEnvironmentVariableIsSet(name))
            continue; // the test's own environment passes it on, as the user's would
        STEP(QStringLiteral("started without %1").arg(name).toStdString(),
             !environment.contains("\n" + QByteArray(name) + "="), QString::fromLocal8Bit(environment));
    }
}

TEST_F(LauncherNavigationTest, AnAllowedHostLoadsInside)
{
    run.setEnvironment("ZAV_ALLOWED_HOSTS", "idp.example.org, " + foreignHost);
    STEP("start the launcher", run.start(), run.process().errorString());
    STEP("the chosen portal's login page runs",
         waitUntil(90000, [&] { return chosenPaths().contains("/beacon/start"); }), requestLog());
    STEP("the link's page loads and runs in the window",
         waitUntil(30000, [&] {
             const QStringList paths = foreign->requestedPaths();
             return paths.contains("/link-target?from=link") && paths.contains("/beacon/foreign-ran");
         }),
         requestLog());
    STEP("the portal page is gone", !waitUntil(5000, [&] { return chosenGot("/beacon/after-link"); }), requestLog());
    STEP("nothing went to the default browser", handedOver().isEmpty(), requestLog());
}

} // namespace
