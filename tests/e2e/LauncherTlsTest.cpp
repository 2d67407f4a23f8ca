// The real launcher's browser against servers whose TLS it must refuse: the portal's page (on a sound
// server) embeds a frame, an image, a script and a fetch from the server under test and then sends the
// whole window there. Only the sound server may receive any of those requests; the others must see
// none, though their certificates (but the self-signed one) come from the authority of ZAV_CA_BUNDLE.
#include "LauncherRun.h"
#include "NamedRows.h"
#include "TlsCases.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");

QString portalPage(const QString &target)
{
    return QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Portal</title></head>
<body>
<iframe src="%1/frame.html"></iframe>
<img src="%1/image.png">
<script src="%1/script.js"></script>
<script>
fetch("%1/fetch", { cache: "no-store" }).catch(function () {});
// Once every embedded load has ended one way or the other, the window itself goes there.
window.addEventListener("load", function () {
  setTimeout(function () {
    fetch("/beacon/leaving", { cache: "no-store" }).catch(function () {}).then(function () {
      location.href = "%1/page.html";
    });
  }, 2000);
});
</script>
</body></html>
)")
        .arg(target);
}

class LauncherTls : public TlsCaseTest
{
protected:
    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    LauncherRun run{QStringLiteral("launcher-tls-") + QString::fromUtf8(GetParam().name)};
};

TEST_P(LauncherTls, PagesAndResourcesOnlyFromAValidCertificateOverCurrentTls)
{
    const TlsCase &c = GetParam();
    STEP("start Xvfb", xvfb.isRunning(), "");
    STEP("copy the program folder", run.prepared(), run.folder());

    const TestCertificates &certificates = tlsCaseCertificates();
    TlsCaseServer target(c, QJsonObject{{"default", QJsonObject{{"body", "ok"}}}});
    STEP("start the server under test", target.isRunning(), "");
    const QString page = portalPage(target.url());
    TestServer portal(
        QJsonObject{{"routes", QJsonObject{{"/", QJsonObject{{"body", QString(200, 'p')}}},
                                           {loginPath, QJsonObject{{"body", page},
                                                                   {"headers", QJsonObject{{"Content-Type",
                                                                                            "text/html; charset=utf-8"}}}}}}},
                    {"default", QJsonObject{{"status", 204}}}},
        {certificates.serverCert, certificates.serverKey});
    // The updater finds no manifest and ends; nothing is printed.
    TestServer updates(QJsonObject{{"default", QJsonObject{{"status", 404}}}});
    STEP("start the portal", portal.isRunning() && updates.isRunning(), "");

    run.pointEndpointsAt(portal.url(), updates.url(), certificates.caFile);
    STEP("start the launcher", run.start(), run.process().errorString());

    STEP("portal page loaded and done with its embedded loads",
         waitUntil(90000, [&] { return portal.requestedPaths().contains("/beacon/leaving"); }),
         portal.requestedPaths().join(' '));

    const QStringList everything{"/frame.html", "/image.png", "/script.js", "/fetch", "/page.html"};
    if (c.accepted) {
        // The sound server gets every request: the page's loads reach their server at all.
        STEP("every request reaches the sound server", waitUntil(20000, [&] {
                 const QString requested = target.requestsText();
                 for (const QString &path : everything) {
                     if (!requested.contains(path))
                         return false;
                 }
                 return true;
             }),
             target.requestsText());
    } else {
        // Give the window's own load the time the sound server needs to see it.
        waitUntil(8000, [&] { return target.requestCount() > 0; });
        STEP("no request reaches the server", target.requestCount() == 0, target.requestsText());
    }
    // Control: the same server answers a client that checks nothing, so a refusal above was the
    // launcher's.
    EXPECT_TRUE(target.answersAClientThatChecksNothing("/control"));
}

INSTANTIATE_TEST_SUITE_P(Servers, LauncherTls, ::testing::ValuesIn(tlsCases()), NamedRows());

} // namespace
