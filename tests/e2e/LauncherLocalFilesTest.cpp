// The real launcher against a portal page that tries to read a file of the user's disk: portal pages
// run without the same-origin policy, so a frame showing a local file would be theirs to read. The
// page puts a secret file of the program folder into a frame, reports what it could read, then tries
// to turn the whole window into that file.
#include "LauncherRun.h"
#include "TestServer.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");
const QByteArray secret = "zav-secret-4711";

QString readingPage(const QString &fileUrl)
{
    return QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Viewer login</title></head>
<body>
<script>
function beacon(path) { return fetch(path, { cache: "no-store" }).catch(function () {}); }
var file = "%1";
var frame = document.createElement("iframe");
var reported = false;
function report() {
  if (reported) return;
  reported = true;
  var text = "nothing";
  try {
    var d = frame.contentDocument;
    if (d && d.body) text = d.body.innerText || "empty";
  } catch (e) {
    text = "denied";
  }
  beacon("/beacon/frame?text=" + encodeURIComponent(text)).then(function () {
    setTimeout(function () { beacon("/beacon/still-here"); }, 3000);
    location.href = file;
  });
}
frame.onload = function () { setTimeout(report, 500); };
setTimeout(report, 5000);
frame.src = file;
document.body.appendChild(frame);
</script>
</body></html>
)")
        .arg(fileUrl);
}

TEST(LauncherLocalFiles, APortalPageCanNeitherFrameNorOpenALocalFile)
{
    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    LauncherRun run{QStringLiteral("launcher-local-files")};
    STEP("start Xvfb", xvfb.isRunning(), "");
    STEP("copy the program folder", run.prepared(), run.folder());
    const QString secretFile = run.folder() + QStringLiteral("secret.txt");
    {
        QFile file(secretFile);
        STEP("write the secret file", file.open(QIODevice::WriteOnly) && file.write(secret) == secret.size(), secretFile);
    }

    const TestCertificates certificates = TestCertificates::make();
    TestServer portal(
        QJsonObject{{"routes", QJsonObject{{"/", QJsonObject{{"body", QString(200, 'p')}}},
                                           {loginPath, QJsonObject{{"body", readingPage("file://" + secretFile)},
                                                                   {"headers", QJsonObject{{"Content-Type",
                                                                                            "text/html; charset=utf-8"}}}}}}},
                    {"default", QJsonObject{{"status", 204}}}},
        {certificates.serverCert, certificates.serverKey});
    // The updater finds no manifest and ends.
    TestServer updates(QJsonObject{{"default", QJsonObject{{"status", 404}}}});
    STEP("start the servers", portal.isRunning() && updates.isRunning(), "");
    run.pointEndpointsAt(portal.url(), updates.url(), certificates.caFile);
    STEP("start the launcher", run.start(), run.process().errorString());
    const auto requested = [&portal] { return portal.requestedPaths().join(QLatin1Char(' ')); };

    STEP("the page reports what its frame holds",
         waitUntil(90000, [&] { return requested().contains("/beacon/frame?text="); }), requested());
    STEP("the frame held nothing of the file", !requested().contains(QString::fromLatin1(secret)),
         requested());
    STEP("the page stays where it is instead of showing the file",
         waitUntil(30000, [&] { return requested().contains("/beacon/still-here"); }), requested());
    STEP("nothing of the file reached the server", !requested().contains(QString::fromLatin1(secret)),
         requested());
}

} // namespace
