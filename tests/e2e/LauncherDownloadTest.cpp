// The real launcher saving what the portal page offers: an attachment (its name from the server, in
// Cyrillic), a blob: and a data: link with the download attribute, the attachment once more (which
// must not replace the first), and an attachment the server cuts off mid-body (which must leave no
// file at all). The run's private home names its download folder in user-dirs.dirs; the folder does
// not exist yet.
#include "LauncherRun.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString loginPath = QStringLiteral("/viewer2/login_v/index.php");
const QString reportName = QString::fromUtf8("Отчёт.csv");
const QString reportAgainName = QString::fromUtf8("Отчёт (1).csv");
const QByteArray noteText = QByteArray("Привет, data!\n");

// Bytes of every value, so that any text conversion on the way shows.
QByteArray binary(int size, int factor, int offset)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * factor + offset) & 0xff);
    return bytes;
}

const QByteArray reportBytes = binary(65536 + 123, 13, 5);
const QByteArray blobBytes = binary(70000, 7, 0);

// Pixels of the notice's own background in a screenshot: the page is white, the window's frame dark.
int noticePixels(const QString &shotFile)
{
    const QImage shot(shotFile);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            count += shot.pixel(x, y) == qRgb(0xf4, 0xf4, 0xf4);
    }
    return count;
}

// The notice's buttons in a screenshot, left to right: runs of dark pixels across a row of the strip
// just inside the buttons' top edge (their light captions lie lower and would break the runs).
QList<QPoint> noticeButtons(const QString &shotFile)
{
    const QImage shot(shotFile);
    const auto dark = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 0x60; };
    for (int y = shot.height() - 1; y > shot.height() / 2; --y) {
        int strip = 0;
        for (int x = 0; x < shot.width(); ++x)
            strip += shot.pixel(x, y) == qRgb(0xf4, 0xf4, 0xf4);
        if (strip < 300)
            continue;
        // A row of the strip: look a few rows up for the buttons' top edge.
        for (int top = y; top > y - 60 && top > 0; --top) {
            QList<QPoint> centres;
            int start = -1;
            for (int x = 0; x <= shot.width(); ++x) {
                const bool isDark = x < shot.width() && dark(x, top);
                if (isDark && start < 0)
                    start = x;
                if (!isDark && start >= 0) {
                    if (x - start >= 40)
                        centres << QPoint((start + x) / 2, top);
                    start = -1;
                }
            }
            if (centres.size() == 3) {
                // The top row found scanning upwards is the buttons' top: step inside them.
                int upper = top;
                while (upper > 0 && dark(centres.first().x(), upper - 1))
                    --upper;
                for (QPoint &centre : centres)
                    centre.setY(upper + 5);
                return centres;
            }
        }
        return {};
    }
    return {};
}

QString offeringPage()
{
    return QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>portal</title></head>
<body><h1>Files</h1>
<script>
function pause(ms) { return new Promise(function (done) { setTimeout(done, ms); }); }
function save(href, name) {
  var a = document.createElement("a");
  a.href = href;
  if (name) a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
}
(async function () {
  await pause(1000);
  save("/files/cut?token=secret-cut");
  await pause(3000);
  location.href = "/files/report?token=secret-report";
  await pause(2500);
  var bytes = new Uint8Array(%1);
  for (var i = 0; i < bytes.length; ++i) bytes[i] = (i * 7) & 255;
  save(URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" })), "blob-data.bin");
  await pause(2500);
  save("data:text/plain;charset=utf-8;base64,%2", "note.txt");
  await pause(2500);
  save("/files/report?token=secret-again");
})();
</script>
</body></html>
)")
        .arg(blobBytes.size())
        .arg(QString::fromLatin1(noteText.toBase64()));
}

QJsonObject routes()
{
    const QJsonObject attachment{
        {"body_hex", QString::fromLatin1(reportBytes.toHex())},
        {"headers", QJsonObject{{"Content-Type", "application/octet-stream"},
                                {"Content-Disposition",
                                 "attachment; filename=\"report.csv\"; filename*=UTF-8''%D0%9E%D1%82%D1%87%D1%91%D1%82.csv"}}}};
    const QJsonObject cut{{"body_repeat", QJsonArray{"0123456789", 400000}},
                          {"cut_after", 500000},
                          {"chunk_delay", 0.05},
                          {"headers", QJsonObject{{"Content-Type", "application/octet-stream"},
                                                  {"Content-Disposition", "attachment; filename=\"cut.bin\""}}}};
    return QJsonObject{
        {"routes", QJsonObject{{"/", QJsonObject{{"body_repeat", QJsonArray{"portal ", 40}}}},
                               {loginPath, QJsonObject{{"body", offeringPage()},
                                                       {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"},
                                                                               {"Cache-Control", "no-store"}}}}},
                               {"/files/report", attachment},
                               {"/files/cut", cut}}},
        {"default", QJsonObject{{"status", 404}}}};
}

class LauncherDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        run.writeSettings(1, 2);
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
        // Whatever the launcher would open goes on record here instead of to a program.
        ASSERT_TRUE(QDir().mkpath(run.folder() + "bin"));
        ASSERT_TRUE(run.writeProgram("bin/xdg-open", "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$1\" >> \"$(dirname \"$0\")/opened\"\n"));
        run.setEnvironment(QStringLiteral("PATH"), run.folder() + QStringLiteral("bin:") + qEnvironmentVariable("PATH"));
        portal = std::make_unique<TestServer>(routes(), TestServer::Tls{certificates.serverCert, certificates.serverKey});
        ASSERT_TRUE(portal->isRunning());
        run.pointEndpointsAt(portal->url(), QStringLiteral("http://127.0.0.1:9"), certificates.caFile);
        ASSERT_TRUE(writeFile(run.base() + "home/config/user-dirs.dirs",
                              QByteArray("XDG_DOWNLOAD_DIR=\"$HOME/") + downloadsName.toUtf8() + "\"\n"));
    }

    QString downloads() const { return run.base() + QStringLiteral("home/") + downloadsName; }
    QStringList savedFiles() const
    {
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    const QString downloadsName = QString::fromUtf8("Загрузки");
    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run{QStringLiteral("launcher-download")};
    TestCertificates certificates = TestCertificates::make();
    std::unique_ptr<TestServer> portal;
};

TEST_F(LauncherDownloadTest, OfferedFilesAreSavedUnderTheirNamesAndACutOneLeavesNothing)
{
    ASSERT_FALSE(QFile::exists(downloads()));
    ASSERT_TRUE(run.start());

    const QStringList expected{"blob-data.bin", "note.txt", reportAgainName, reportName};
    const bool allSaved = waitUntil(90000, [&] {
        return readFile(downloads() + "/" + reportAgainName).size() == reportBytes.size() &&
               QFile::exists(downloads() + "/note.txt") && QFile::exists(downloads() + "/blob-data.bin");
    });
    ASSERT_TRUE(allSaved) << savedFiles().join(" | ").toStdString() << "\n" << run.readFile("zav.log").toStdString();
    const QString shot = freshWorkFolder(QStringLiteral("download-notice")) + "/download-notice.png";
    // The notice of the last one, with its two buttons.
    waitUntil(1500, [] { return false; });
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", "root", shot});
    std::cout << "[ screenshot ] " << shot.toStdString() << std::endl;
    // The strip along the window's bottom (about 1280 x 44 pixels, less its text and buttons).
    EXPECT_GT(noticePixels(shot), 15000) << "no download notice on the screen: " << shot.toStdString();

    EXPECT_EQ(readFile(downloads() + "/" + reportName), reportBytes);
    EXPECT_EQ(readFile(downloads() + "/" + reportAgainName), reportBytes);
    EXPECT_EQ(readFile(downloads() + "/blob-data.bin"), blobBytes);
    EXPECT_EQ(readFile(downloads() + "/note.txt"), noteText);

    // The cut download ends as failed, and leaves neither its part file nor a file of its name.
    ASSERT_TRUE(waitUntil(60000, [&] { return run.readFile("zav.log").contains("download of cut.bin"); }))
        << run.readFile("zav.log").toStdString();
    EXPECT_EQ(savedFiles(), expected);

    const QByteArray log = run.readFile("zav.log");
    EXPECT_TRUE(log.contains("saved blob-data.bin")) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("as %1").arg(reportAgainName).toUtf8())) << log.toStdString();
    EXPECT_TRUE(log.contains("its partial file is removed")) << log.toStdString();
    EXPECT_FALSE(log.contains("secret-")) << "a query string in the log";
    EXPECT_FALSE(QFile::exists(run.folder() + "bin/opened")) << "something was opened without a click: "
                                                             << run.readFile("bin/opened").toStdString();

    // The notice's "Открыть" and "Показать в папке": the desktop's handler gets the file, then the
    // folder, each as its one argument.
    const QList<QPoint> buttons = noticeButtons(shot);
    ASSERT_EQ(buttons.size(), 3) << "no buttons found in " << shot.toStdString();
    for (int i = 0; i < 2; ++i)
        QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(buttons[i].x()),
                                                      QString::number(buttons[i].y()), "click", "1"});
    const QByteArray opened = QByteArray("1 ") + (downloads() + "/" + reportAgainName).toUtf8() + "\n1 " +
                              downloads().toUtf8() + "\n";
    EXPECT_TRUE(waitUntil(10000, [&] { return run.readFile("bin/opened") == opened; }))
        << run.readFile("bin/opened").toStdString();
}

} // namespace

namespace {

TEST_F(LauncherDownloadTest, PolicysFolderWinsOverTheDesktopsOne)
{
    if (QFile::exists(QStringLiteral("/etc/zav/policy.ini")))
        GTEST_SKIP() << "this machine has a policy of its own, which no test file may replace";
    const QString exports = run.base() + QString::fromUtf8("exports/отчёты");
    const QString policyFile = freshWorkFolder(QStringLiteral("download-policy")) + "/policy.ini";
    ASSERT_TRUE(writeFile(policyFile, "[browser]\ndownload_folder=" + exports.toUtf8() + "\n",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    run.setEnvironment(QStringLiteral("ZAV_TEST_POLICY_FILE"), policyFile);
    ASSERT_TRUE(run.start());

    EXPECT_TRUE(waitUntil(60000, [&] { return readFile(exports + "/" + reportName) == reportBytes; }))
        << run.readFile("zav.log").toStdString();
    EXPECT_FALSE(QFile::exists(downloads())) << "the desktop's folder was used";
}

} // namespace
