#include "FolderPrograms.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The launcher program itself, started from a copy of the program folder under a private X server.
namespace {

const QString loaderTitle = QStringLiteral("Initializing browser. Please wait...");

// Pixels of the loader page's ring (#4F8EF7) inside rect of a screenshot of the whole screen.
int loaderRingPixels(const QString &shotFile, const QRect &rect)
{
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", "root", shotFile});
    QImage shot(shotFile);
    if (shot.isNull())
        return 0;
    int count = 0;
    const QRect area = rect.intersected(shot.rect());
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - 0x4F) < 24 && qAbs(c.green() - 0x8E) < 24 && qAbs(c.blue() - 0xF7) < 24)
                ++count;
        }
    }
    return count;
}

// A process and all its descendants, from /proc.
QList<qint64> processTree(qint64 pid)
{
    QList<qint64> tree{pid};
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile children(tasks.next() + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                tree += processTree(child.trimmed().toLongLong());
        }
    }
    return tree;
}

// Proportional memory of a process and all its descendants, from /proc.
qint64 treePssKiB(qint64 pid)
{
    qint64 total = 0;
    for (const qint64 member : processTree(pid)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(member));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

// The window's size as the X server has it; empty when it is gone.
QSize windowSize(Window window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    XWindowAttributes attributes;
    QSize size;
    if (XGetWindowAttributes(display, window, &attributes))
        size = QSize(attributes.width, attributes.height);
    XCloseDisplay(display);
    return size;
}

// The command lines of the processes whose program file lies in folder, but for one.
QStringList commandLines(const QString &folder, qint64 except)
{
    QStringList lines;
    for (pid_t pid : programsOfFolder(folder)) {
        if (pid != except)
            lines << QString::fromLocal8Bit(readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' '));
    }
    return lines;
}

class LauncherProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(x.isOpen());
        // A space in the folder name: the loader address keeps it as it is.
        base = QStringLiteral(ZAV_TEST_WORK_DIR "/launcher-program-%1/").arg(QCoreApplication::applicationPid());
        QDir(base).removeRecursively();
        folder = base + QStringLiteral("program folder/");
        QDir().mkpath(base);
        ASSERT_EQ(QProcess::execute("cp", {"-a", ZAV_APP_DIR, QDir::cleanPath(folder)}), 0);
        QDir().mkpath(base + "elsewhere");
        QDir().mkpath(base + "home");
    }

    void TearDown() override
    {
        if (zav.state() != QProcess::NotRunning) {
            zav.kill();
            zav.waitForFinished(10000);
        }
        QDir(base).removeRecursively();
    }

    void start(const QStringList &arguments = {}, const QStringList &extraEnvironment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Whatever the engine or Qt keeps per user stays inside the test's folder.
        environment.insert("HOME", base + "home");
        environment.insert("XDG_DATA_HOME", base + "home/data");
        environment.insert("XDG_CACHE_HOME", base + "home/cache");
        environment.insert("XDG_CONFIG_HOME", base + "home/config");
        // Every endpoint points at the local portal, so nothing leaves the machine.
        const QString portalBase = portal.url();
        for (const char *name : {"ZAV_PRIMARY_PORTAL_URL", "ZAV_MIRROR_PORTAL_URL_1", "ZAV_MIRROR_PORTAL_URL_2",
                                 "ZAV_EU_PORTAL_URL", "ZAV_INTL_PORTAL_URL"})
            environment.insert(name, portalBase);
        environment.insert("ZAV_RUN_TYPE_URL", portal.url("/run_type.txt"));
        environment.insert("ZAV_PRINT_BASE_URL", portal.url("/print/"));
        environment.insert("ZAV_UPDATE_MANIFEST_URL", portal.url("/upd.json"));
        environment.insert("ZAV_CA_BUNDLE", certificates().caFile);
        for (const QString &setting : extraEnvironment)
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        zav.setProcessEnvironment(environment);
        zav.setWorkingDirectory(base + "elsewhere");
        zav.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zav.setStandardOutputFile(QProcess::nullDevice());
        zav.start(folder + "zav", arguments);
        ASSERT_TRUE(zav.waitForStarted(10000));
    }

    Window waitForWindow(const QString &title, int timeoutMs = 60000) { return x.waitForViewable(title, timeoutMs); }

    bool requested(const QString &pathPrefix) const
    {
        for (const QString &path : portal.requestedPaths()) {
            if (path.startsWith(pathPrefix))
                return true;
        }
        return false;
    }

    XvfbServer xvfb;
    TopLevelWindows x;
    QString base;
    QString folder;
    QProcess zav;
    // The login page answers late, so the loader page stays on screen for a while.
    TestServer portal{QJsonObject{
        {"routes",
         QJsonObject{{"/viewer2/login_v/index.php",
                      QJsonObject{{"delay", 8},
                                  {"body_file", QStringLiteral(ZAV_SOURCE_DIR "/tests/fixtures/spine/opens-windows.html")},
                                  {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}}}}}}},
        {"default", QJsonObject{{"status", 204}}}},
        TestServer::Tls{certificates().serverCert, certificates().serverKey}};

    static const TestCertificates &certificates()
    {
        static const TestCertificates certs = TestCertificates::make();
        return certs;
    }
};

TEST_F(LauncherProgramTest, ShowsTheLoaderPageKeepsItsDataInTheProgramFolderAndOpensNoPopups)
{
    ASSERT_TRUE(portal.isRunning());
    QDir().mkpath(folder + "appdata/cache/kept");
    QFile kept(folder + "appdata/cache/kept/entry");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    QFile readOnly(folder + "appdata/cache/readonly");
    ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    readOnly.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);

    QElapsedTimer sinceStart;
    sinceStart.start();
    start();
    const Window window = waitForWindow(loaderTitle);
    ASSERT_NE(window, Window(0)) << "no window titled \"" << loaderTitle.toStdString() << "\"";
    const qint64 windowShownMs = sinceStart.elapsed();

    // The loader page on screen. The selection starts 250 ms after the loader page was requested,
    // whatever became of it, and its login page then takes the loader's place: on a starved machine
    // (parallel tests on two cores) the loader can be replaced before it was ever painted. So this is
    // recorded, not asserted; the window and its caption above are.
    const QString shot = base + "shot.png";
    qint64 loaderShownMs = -1;
    if (waitUntil(8000, [&] { return loaderRingPixels(shot, QRect(0, 0, 1 << 14, 1 << 14)) > 50; }, 20))
        loaderShownMs = sinceStart.elapsed();
    else
        std::cout << "[ note ] no screenshot caught the loader page in this run" << std::endl;

    EXPECT_FALSE(QFile::exists(folder + "appdata/cache/readonly")) << "read-only cache file left";
    EXPECT_TRUE(QFile::exists(folder + "appdata/cache/kept/entry")) << "subfolders of the cache stay";

    // The portal's page tries a scripted popup, a plain window.open and a link to a new tab.
    ASSERT_TRUE(waitUntil(40000, [&] { return requested("/after-open"); })) << portal.requestedPaths().join(' ').toStdString();
    EXPECT_TRUE(portal.requestedPaths().contains("/after-open?stayed=%2Fviewer2%2Flogin_v%2Findex.php"))
        << portal.requestedPaths().join(' ').toStdString();
    EXPECT_FALSE(requested("/popup-")) << "a refused window loaded its page";
    EXPECT_EQ(x.mappedTopLevelCount(), 1) << "only the main window is on screen";

    // The client's libcurl comes with the launcher's first transfer, in its own process: the engine's
    // helper processes run this same program file and must not pay for loading it. (Qt's proxy
    // support may bring another libcurl, libcurl-gnutls, into every process; that one is Qt's.)
    const QByteArray clientCurl = "/libcurl.so.4";
    EXPECT_TRUE(readFile(QStringLiteral("/proc/%1/maps").arg(zav.processId())).contains(clientCurl))
        << "the probes ran without libcurl?";
    int helpers = 0;
    for (const qint64 pid : processTree(zav.processId())) {
        QByteArray commandLine = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.contains("--type="))
            continue;
        ++helpers;
        EXPECT_FALSE(readFile(QStringLiteral("/proc/%1/maps").arg(pid)).contains(clientCurl))
            << commandLine.replace('\0', ' ').toStdString();
    }
    EXPECT_GT(helpers, 0) << "no engine helper process found";

    const qint64 pssKiB = treePssKiB(zav.processId());
    std::cout << "[ figures ] window shown after " << windowShownMs << " ms, loader page shown after "
              << loaderShownMs << " ms, process tree PSS " << pssKiB / 1024 << " MiB" << std::endl;
    RecordProperty("loader_shown_ms", int(loaderShownMs));
    RecordProperty("tree_pss_kib", int(pssKiB));

    // Engine data stays in the program folder even though the launcher runs elsewhere.
    EXPECT_TRUE(QFile::exists(folder + "appdata/cookies/Cookies"));
    EXPECT_FALSE(QDir(folder + "appdata/cache").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QRegularExpression("^(?!kept$)")).isEmpty())
        << "the engine keeps no cache in the program folder";
    EXPECT_TRUE(QDir(folder + "appdata/userdata").exists());
    EXPECT_TRUE(QDir(base + "elsewhere").isEmpty()) << "nothing written to the current directory";
    EXPECT_FALSE(QDir(base + "home/data").exists()) << "engine data outside the program folder";
}

TEST_F(LauncherProgramTest, ClosingTheWindowHidesItAtOnceAndTheProcessEndsWithZero)
{
    start();
    ASSERT_NE(waitForWindow(loaderTitle), Window(0));
    // Let the browser exist, so the close goes through the engine's close sequence.
    // The login page is asked for once the browser exists and the selection has run.
    ASSERT_TRUE(waitUntil(30000, [&] { return requested("/viewer2/login_v/index.php"); }, 50));
    // Qt may replace the native window when the browser's view arrives: look it up again, by the
    // caption the selection and the page loads give it.
    Window window = 0;
    ASSERT_TRUE(waitUntil(30000, [&] {
            for (const QString &caption : {QStringLiteral("ZAV Launcher :: Connect"), QStringLiteral("ZAV Launcher 0.0")}) {
                for (Window w : x.windowsTitled(caption)) {
                    if (x.isViewable(w))
                        window = w;
                }
            }
            return window != 0;
        }, 50));

    QElapsedTimer sinceClose;
    sinceClose.start();
    x.sendDeleteWindow(window);
    // At once: before the engine's close sequence, which takes seconds. The slack is for a loaded machine.
    EXPECT_TRUE(waitUntil(5000, [&] { return !x.isViewable(window); }, 10)) << "window still on screen";
    const qint64 hiddenMs = sinceClose.elapsed();
    ASSERT_TRUE(zav.waitForFinished(20000)) << "process still running";
    std::cout << "[ figures ] hidden " << hiddenMs << " ms after the close request, process ended after "
              << sinceClose.elapsed() << " ms" << std::endl;
    EXPECT_EQ(zav.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zav.exitCode(), 0);
}

// Xvfb's OpenGL is a software rasterizer, so the launcher draws in software here; asked for OpenGL
// through Qt's own variable, it must work the same way.
TEST_F(LauncherProgramTest, ThroughOpenGLWhenAskedTheLoginPageLoadsAndTheWindowCloses)
{
    start({}, {"QSG_RHI_BACKEND=opengl"});
    ASSERT_NE(waitForWindow(loaderTitle), Window(0));
    ASSERT_TRUE(waitUntil(30000, [&] { return requested("/viewer2/login_v/index.php"); }, 50));
    const Window window = x.waitForViewable(QStringLiteral("ZAV Launcher 0.0"), 30000);
    ASSERT_NE(window, Window(0)) << "the login page's load did not set the caption";
    x.sendDeleteWindow(window);
    ASSERT_TRUE(zav.waitForFinished(20000)) << "process still running";
    EXPECT_EQ(zav.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zav.exitCode(), 0);
}

TEST_F(LauncherProgramTest, EngineChildArgumentOpensNoWindowAndLeavesTheCacheAlone)
{
    QDir().mkpath(folder + "appdata/cache");
    QFile entry(folder + "appdata/cache/entry");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();

    start({"--type=renderer"});
    // The engine's child work fails without a browser process to serve; until then, no window comes.
    bool windowSeen = false;
    ASSERT_TRUE(waitUntil(30000, [&] {
        windowSeen = windowSeen || x.mappedTopLevelCount() > 0 || !x.windowsTitled(loaderTitle).isEmpty();
        return zav.waitForFinished(0);
    })) << "the engine child process did not end";
    EXPECT_FALSE(windowSeen);
    EXPECT_TRUE(QFile::exists(folder + "appdata/cache/entry"));
    EXPECT_FALSE(QDir(folder + "appdata/cookies").exists()) << "the launcher's own start ran";
}

TEST_F(LauncherProgramTest, MissingEngineResourcesGiveTheErrorBoxAndNoMainWindow)
{
    start({}, {"QTWEBENGINE_RESOURCES_PATH=" + base + "no-resources"});
    const Window box = waitForWindow(QStringLiteral("Error"), 30000);
    ASSERT_NE(box, Window(0)) << "no error box";
    EXPECT_TRUE(x.windowsTitled(loaderTitle).isEmpty());

    x.sendDeleteWindow(box);
    ASSERT_TRUE(zav.waitForFinished(15000));
    EXPECT_NE(zav.exitCode(), 0);
    EXPECT_TRUE(x.windowsTitled(loaderTitle).isEmpty());
    EXPECT_FALSE(QDir(folder + "appdata").exists()) << "the engine never started";
}

// The launcher is given arguments of the kind a user might add: none of them may reach the engine.
// The portal's login page never answers, so the engine is still at work when it is looked at.
TEST_F(LauncherProgramTest, UserArgumentsNeverReachTheEngine)
{
    TestServer stalled{QJsonObject{{"routes", QJsonObject{{"/viewer2/login_v/index.php", QJsonObject{{"stall", true}}}}},
                                   {"default", QJsonObject{{"status", 204}}}},
                       TestServer::Tls{certificates().serverCert, certificates().serverKey}};
    ASSERT_TRUE(stalled.isRunning());
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 debugPort = probe.serverPort();
    probe.close();

    QStringList environment;
    for (const char *name : {"ZAV_PRIMARY_PORTAL_URL", "ZAV_MIRROR_PORTAL_URL_1", "ZAV_MIRROR_PORTAL_URL_2",
                             "ZAV_EU_PORTAL_URL", "ZAV_INTL_PORTAL_URL"})
        environment << QString::fromLatin1(name) + "=" + stalled.url();
    start({QStringLiteral("--remote-debugging-port=%1").arg(debugPort), "--user-data-dir=" + base + "user-dir",
           "--zav-test-marker"},
          environment);
    ASSERT_NE(waitForWindow(loaderTitle), Window(0)) << "no window titled \"" << loaderTitle.toStdString() << "\"";
    ASSERT_TRUE(waitUntil(60000, [&] {
        for (const QString &path : stalled.requestedPaths()) {
            if (path.startsWith("/viewer2/login_v/index.php"))
                return true;
        }
        return false;
    })) << "the login page was never asked for: " << stalled.requestedPaths().join(' ').toStdString();

    // Whether the loader was painted before the navigation began depends on the machine's load, so it
    // is noted, not asserted; the loader page's own test draws it.
    const QString shot = base + "shot.png";
    if (!waitUntil(10000, [&] { return loaderRingPixels(shot, QRect(0, 0, 1 << 14, 1 << 14)) > 50; }, 200))
        std::cout << "[ note ] no screenshot caught the loader page in this run" << std::endl;

    // The launcher's own command line holds them as given; its engine processes must not.
    const QStringList lines = commandLines(folder, zav.processId());
    EXPECT_FALSE(lines.isEmpty()) << "no engine process found";
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains("--zav-test-marker")) << line.toStdString();
        EXPECT_FALSE(line.contains("--remote-debugging-port")) << line.toStdString();
        EXPECT_FALSE(line.contains("--user-data-dir=" + base)) << line.toStdString();
    }
    QTcpSocket debugger;
    debugger.connectToHost(QHostAddress::LocalHost, debugPort);
    EXPECT_FALSE(debugger.waitForConnected(2000)) << "the engine listens for a debugger";
    EXPECT_FALSE(QDir(base + "user-dir").exists());
}

// settings.ini present but not readable (here: a folder in its place, which even root cannot read as
// a file): the launcher must not replace it, reports each failed write in its error box, and goes on
// with the window as it is.
TEST_F(LauncherProgramTest, UnreadableSettingsAreReportedAndNeverReplaced)
{
    QFile::remove(folder + "settings.ini");
    ASSERT_TRUE(QDir().mkpath(folder + "settings.ini/kept"));
    start();
    const Window box = waitForWindow(QStringLiteral("Kelmora Launcher"), 60000);
    ASSERT_NE(box, Window(0)) << "no error box: " << x.allTitles().join(" | ").toStdString();
    Window window = 0;
    for (const QString &title : {loaderTitle, QStringLiteral("ZAV Launcher :: Connect"), QStringLiteral("ZAV Launcher 0.0")}) {
        for (Window w : x.windowsTitled(title))
            window = w;
    }
    ASSERT_NE(window, Window(0)) << x.allTitles().join(" | ").toStdString();
    const QSize size = windowSize(window);
    EXPECT_FALSE(size.isEmpty());

    x.sendDeleteWindow(box);
    ASSERT_TRUE(waitUntil(10000, [&] { return !x.isViewable(box); }));
    EXPECT_EQ(zav.state(), QProcess::Running);
    EXPECT_EQ(windowSize(window), size) << "the window's size changed after the failed write";
    EXPECT_TRUE(QFileInfo(folder + "settings.ini").isDir());
    EXPECT_TRUE(QDir(folder + "settings.ini/kept").exists());
    EXPECT_TRUE(QDir(folder).entryList({"settings.ini?*"}, QDir::AllEntries | QDir::Hidden).isEmpty())
        << "a half-written replacement was left";
}

} // namespace
