// The whole cycle with the real programs: nginx serving the demo world, a private X server with openbox,
// the launcher from a fresh program folder at 1.0, a print from the portal page, the updater's offer,
// a click on it, the install and the relaunch at 1.1, then a tampered package that changes nothing.
// Every step names itself when it fails. The cycle runs three times: straight to nginx; through a
// forward proxy (tinyproxy) named by https_proxy and http_proxy, with the world under a host name that
// only the proxy resolves, so every request that succeeds went through it; and with the same proxy
// named but the world's host in no_proxy, the programs resolving it through a hosts file of their own,
// so every request must go straight to nginx and none may reach the proxy. A fourth time through the
// proxy when it asks for a login (BasicAuth), with the login in the proxy variables: every program
// and the browser send it. Three times more with a PAC file served on 127.0.0.1 and no proxy
// variable: named by ZAV_PROXY_PAC_URL, then by GNOME's settings (set with gsettings in a home of the
// run's own), then naming a dead proxy before the live one. The PAC sends the portal and the update
// host through the proxy and the print host, which the endpoints then name by its address, DIRECT:
// the proxy sees exactly the portal, the manifest and the package, and nginx the print directly.
#include "FolderPrograms.h"
#include "FreePort.h"
#include "NamedRows.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "XvfbServer.h"
#include "Waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>
#include <ostream>

#include <csignal>
#include <cstdio>

namespace {
const QString kBuildDir = QFileInfo(QStringLiteral(ZAV_APP_DIR)).absolutePath();

// Runs a shell command line (fixed text of this test, never outside input) and returns its output. A
// command still running after timeoutMs is ended and counts as failed (exit code -1).
QString shell(const QString &command, int *exitCode = nullptr, int timeoutMs = 30000)
{
    QProcess p;
    p.start("/bin/sh", {"-c", command});
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (exitCode)
        *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry windowGeometry(const QString &id)
{
    // xwininfo gives the client's absolute position; xdotool's is off by the frame for managed windows.
    Geometry g;
    const QString out = shell("xwininfo -id " + id);
    for (const QString &line : out.split('\n')) {
        const QString value = line.section(':', 1).trimmed();
        if (line.contains("Absolute upper-left X:"))
            g.x = value.toInt();
        else if (line.contains("Absolute upper-left Y:"))
            g.y = value.toInt();
        else if (line.trimmed().startsWith("Width:"))
            g.width = value.toInt();
        else if (line.trimmed().startsWith("Height:"))
            g.height = value.toInt();
    }
    return g;
}

QList<long long> cardinals(const QString &xpropOutput)
{
    QList<long long> values;
    const QString list = xpropOutput.section('=', 1);
    for (const QString &v : list.split(',', Qt::SkipEmptyParts))
        values << v.trimmed().toLongLong();
    return values;
}

// The first window whose title matches the pattern exactly, as xdotool finds it; empty when none.
QString findWindow(const QString &title, bool onlyVisible)
{
    const QString found =
        shell(QStringLiteral("xdotool search %1--name '^%2$' 2>/dev/null").arg(onlyVisible ? "--onlyvisible " : "", title));
    for (const QString &id : found.split('\n', Qt::SkipEmptyParts)) {
        if (windowGeometry(id).width > 50)
            return id;
    }
    return {};
}

// ZAV_E2E_BREAK breaks one step on purpose, to see the test name the step that failed:
// "key" gives the updater a public key other than the signer's, "unzip" removes unzip.sh once the
// launcher runs, "server" stops the servers once the login page was requested.
QString deliberateBreak()
{
    return qEnvironmentVariable("ZAV_E2E_BREAK");
}

enum class Route { Direct, Proxy, ProxyBypassed, ProxyWithLogin, PacVariable, PacDesktop, PacDeadProxyFirst };

struct RouteCase
{
    const char *name;
    Route route;
};

void PrintTo(const RouteCase &c, std::ostream *os)
{
    *os << c.name;
}

// The world's host name on the routes with a proxy. The proxy's own hosts file maps it to 127.0.0.1;
// when it is in no_proxy, so does the programs' own one.
const QString kWorldHost = QStringLiteral("zav.test");
// A host the programs must reach directly (no_proxy). It resolves nowhere but in the proxy, so a
// request to it fails unless it went through the proxy, which must never see it.
const QString kNoProxyHost = QStringLiteral("eu.zav.test");
// The login the proxy asks for on the route with a login (tinyproxy takes letters, digits and "-._"),
// and as the proxy variables carry it: percent-encoded, here where it need not be.
const QString kProxyUser = QStringLiteral("zav.user");
const QString kProxyPassword = QStringLiteral("s3cret-pass");
const QString kProxyLoginInVariables = QStringLiteral("zav%2Euser:s3cret%2Dpass@");

class UpdateCycleTest : public ::testing::TestWithParam<RouteCase>
{
protected:
    void SetUp() override
    {
        m_world = QStringLiteral(ZAV_TEST_WORK_DIR "/update-cycle-%1").arg(QCoreApplication::applicationPid());
        m_app = m_world + "/app";
    }

    void TearDown() override
    {
        if (m_updater && m_updater->state() != QProcess::NotRunning) {
            m_updater->kill();
            m_updater->waitForFinished(5000);
        }
        if (m_launcher && m_launcher->state() != QProcess::NotRunning) {
            m_launcher->kill();
            m_launcher->waitForFinished(5000);
        }
        // The relaunched launcher and its updater were started by the programs, not by us.
        stopProgramsOfFolder();
        if (m_proxy && m_proxy->state() != QProcess::NotRunning) {
            m_proxy->terminate();
            if (!m_proxy->waitForFinished(5000))
                m_proxy->kill();
            m_proxy->waitForFinished(5000);
        }
        if (m_nginx && m_nginx->state() != QProcess::NotRunning) {
            m_nginx->terminate();
            if (!m_nginx->waitForFinished(5000))
                m_nginx->kill();
            m_nginx->waitForFinished(5000);
        }
        m_x.reset();
        if (!HasFailure())
            QDir(m_world).removeRecursively();
    }

    QList<pid_t> programsOfFolder(const QString &name = {}) const { return ::programsOfFolder(m_app, name); }

    void stopProgramsOfFolder()
    {
        for (pid_t pid : programsOfFolder())
            kill(pid, SIGTERM);
        waitUntil(5000, [&] { return programsOfFolder().isEmpty(); });
        for (pid_t pid : programsOfFolder())
            kill(pid, SIGKILL);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &line : QString::fromUtf8(readFile(m_world + "/world.env")).split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                env.insert(line.left(eq), line.mid(eq + 1));
        }
        if (proxyNamed()) {
            const QString proxy = QStringLiteral("http://") + proxyLoginInVariables() +
                                  QStringLiteral("127.0.0.1:%1").arg(m_proxyPort);
            env.insert("https_proxy", proxy);
            env.insert("http_proxy", proxy);
        }
        if (byPac()) {
            for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"})
                env.remove(name);
            // The print host by its address: the programs reach it themselves, DIRECT.
            QString print = env.value("ZAV_PRINT_BASE_URL");
            env.insert("ZAV_PRINT_BASE_URL", print.replace(kWorldHost, QStringLiteral("127.0.0.1")));
            if (m_pacServer && GetParam().route != Route::PacDesktop)
                env.insert("ZAV_PROXY_PAC_URL", pacUrl());
            for (const auto &[name, value] : desktopEnvironment())
                env.insert(name, value);
        }
        if (proxied()) {
            env.insert("no_proxy", kNoProxyHost);
            // The first choice outside ru-RU: reached directly it cannot resolve, so the next is taken.
            QString eu = env.value("ZAV_EU_PORTAL_URL");
            env.insert("ZAV_EU_PORTAL_URL", eu.replace(kWorldHost, kNoProxyHost));
        }
        if (bypassed())
            env.insert("no_proxy", "localhost," + kWorldHost);
        if (deliberateBreak() == "key") // a well-formed key of nobody's
            env.insert("ZAV_UPDATE_PUBLIC_KEY", "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3");
        return env;
    }

    std::unique_ptr<QProcess> startProgram(const QString &name)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setWorkingDirectory(m_app);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        if (bypassed()) {
            // In a mount namespace of its own whose /etc/hosts names the world's host; the programs it
            // starts inherit it.
            p->start("unshare", {"--mount", "--", "/bin/sh", "-c", "mount --bind \"$1\" /etc/hosts && exec \"$2\"",
                                 "program", programsHostsFile(), m_app + "/" + name});
        } else {
            p->start(m_app + "/" + name, {});
        }
        p->waitForStarted(10000);
        return p;
    }

    QString accessLog() const { return QString::fromUtf8(readFile(m_world + "/logs/access.log")); }
    QString proxyLog() const { return QString::fromUtf8(readFile(m_world + "/proxy/proxy.log")); }
    // The world behind the proxy: its host resolves in the proxy only.
    bool proxyNamed() const { return GetParam().route != Route::Direct; }
    bool byPac() const
    {
        return GetParam().route == Route::PacVariable || GetParam().route == Route::PacDesktop ||
               GetParam().route == Route::PacDeadProxyFirst;
    }
    QString pacUrl() const { return m_pacServer ? m_pacServer->url(QStringLiteral("/proxy.pac")) : QString(); }
    // A home of the run's own whose GNOME settings live in a key file, for gsettings and the programs.
    QList<std::pair<QString, QString>> desktopEnvironment() const
    {
        if (GetParam().route != Route::PacDesktop)
            return {};
        return {{"HOME", m_world + "/home"},
                {"XDG_CONFIG_HOME", m_world + "/home/.config"},
                {"GSETTINGS_BACKEND", "keyfile"},
                {"XDG_CURRENT_DESKTOP", "GNOME"}};
    }
    // The PAC file: the print host (by address) DIRECT, the rest through the proxy, after a dead one
    // on that route.
    bool startPacServer()
    {
        const QString proxies = GetParam().route == Route::PacDeadProxyFirst
                                    ? QStringLiteral("PROXY 127.0.0.1:%1; PROXY 127.0.0.1:%2").arg(m_deadPort).arg(m_proxyPort)
                                    : QStringLiteral("PROXY 127.0.0.1:%1").arg(m_proxyPort);
        const QString script = QStringLiteral("function FindProxyForURL(url, host) {\n"
                                              "  if (host == '127.0.0.1') return 'DIRECT';\n"
                                              "  return '%1';\n}\n")
                                   .arg(proxies);
        m_pacServer = std::make_unique<TestServer>(QJsonObject{
            {"routes", QJsonObject{{"/proxy.pac", QJsonObject{{"body", script},
                                                              {"headers", QJsonObject{{"Content-Type", "application/x-ns-proxy-autoconfig"}}}}}}}});
        if (!m_pacServer->isRunning())
            return false;
        if (GetParam().route != Route::PacDesktop)
            return true;
        // As a desktop's settings panel leaves them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : desktopEnvironment())
            env.insert(name, value);
        QDir().mkpath(m_world + "/home/.config");
        for (const QStringList &keys : {QStringList{"mode", "auto"}, QStringList{"autoconfig-url", pacUrl()}}) {
            QProcess gsettings;
            gsettings.setProcessEnvironment(env);
            gsettings.start("gsettings", QStringList{"set", "org.gnome.system.proxy"} + keys);
            if (!gsettings.waitForFinished(30000) || gsettings.exitCode() != 0)
                return false;
        }
        return true;
    }
    bool proxied() const { return GetParam().route == Route::Proxy || GetParam().route == Route::ProxyWithLogin; }
    bool bypassed() const { return GetParam().route == Route::ProxyBypassed; }
    QString proxyLoginInVariables() const
    {
        return GetParam().route == Route::ProxyWithLogin ? kProxyLoginInVariables : QString();
    }

    // The programs' own /etc/hosts on the route that bypasses the proxy.
    QString programsHostsFile() const { return m_world + "/programs-hosts"; }

    // tinyproxy on 127.0.0.1 with a config file of its own, in a mount namespace of its own whose
    // /etc/hosts also names the world's host, so only the proxy resolves it.
    bool startProxy()
    {
        m_proxyPort = freePort();
        const QString dir = m_world + "/proxy";
        QDir().mkpath(dir);
        const QByteArray hosts = "127.0.0.1 " + kWorldHost.toUtf8() + " " + kNoProxyHost.toUtf8() + "\n" + readFile("/etc/hosts");
        QFile hostsFile(dir + "/hosts");
        QFile config(dir + "/tinyproxy.conf");
        if (!hostsFile.open(QIODevice::WriteOnly) || hostsFile.write(hosts) != hosts.size() ||
            !config.open(QIODevice::WriteOnly))
            return false;
        hostsFile.close();
        config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2/proxy.log\"\nLogLevel Info\n"
                                    "MaxClients 50\nAllow 127.0.0.1\nDisableViaHeader Yes\n%3")
                         .arg(m_proxyPort)
                         .arg(dir)
                         .arg(GetParam().route == Route::ProxyWithLogin
                                  ? QStringLiteral("BasicAuth %1 %2\n").arg(kProxyUser, kProxyPassword)
                                  : QString())
                         .toUtf8());
        config.close();
        m_proxy = std::make_unique<QProcess>();
        m_proxy->setProcessChannelMode(QProcess::ForwardedChannels);
        m_proxy->start("unshare", {"--mount", "--", "/bin/sh", "-c",
                                   "mount --bind \"$1\" /etc/hosts && exec tinyproxy -d -c \"$2\"", "proxy",
                                   dir + "/hosts", dir + "/tinyproxy.conf"});
        // Any answer from nginx will do; a path of its own keeps this request apart from the programs'.
        return m_proxyPort > 0 && waitUntil(10000, [&] {
                   return shell(QStringLiteral("curl -s -o /dev/null -w '%{http_code}' -x http://") +
                                proxyLoginInVariables() +
                                QStringLiteral("127.0.0.1:%1 'http://%2:%3/proxy-check'")
                                    .arg(m_proxyPort)
                                    .arg(kWorldHost)
                                    .arg(QUrl(environment().value("ZAV_UPDATE_MANIFEST_URL")).port())) == "404";
               });
    }

    // Where a click lands on the updater's button, scaled from its laid-out place (122, 136, 138 x 25).
    void clickOfferButton(const QString &window)
    {
        const Geometry g = windowGeometry(window);
        const double scale = g.width / 383.0;
        const int x = int((122 + 69) * scale), y = int((136 + 12) * scale);
        shell(QStringLiteral("xdotool mousemove --window %1 %2 %3 sleep 0.3 click 1").arg(window).arg(x).arg(y));
    }

    // The offer's fade-in has ended: the window is laid out and takes clicks.
    bool fadedIn(const QString &window)
    {
        return waitUntil(15000, [&] {
            const QList<long long> opacity = cardinals(shell("xprop -id " + window + " _NET_WM_WINDOW_OPACITY"));
            return !opacity.isEmpty() && qRound(opacity[0] * 255.0 / 0xffffffffLL) == 252;
        });
    }

    QByteArray installedState() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const char *name : {"zav", "update", "unzip.sh", "pdf", "settings.ini"})
            hash.addData(QByteArray(name) + ':' + readFile(m_app + "/" + name));
        QDirIterator it(m_app + "/assets", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            hash.addData(file.toUtf8() + ':' + readFile(file));
        }
        return hash.result().toHex();
    }

    // What the proxy, nginx and the logs say after a cycle whose way a PAC file chose.
    void checkPacRoutes()
    {
        const QProcessEnvironment env = environment();
        const auto port = [&](const char *variable) { return QUrl(env.value(variable)).port(); };
        const QString log = proxyLog();
        QStringList unexpected;
        bool manifest = false, package = false, portal = false;
        const QString check = QStringLiteral("GET http://%1:%2/proxy-check").arg(kWorldHost).arg(port("ZAV_UPDATE_MANIFEST_URL"));
        const QString updateHost = QStringLiteral("GET http://%1:%2/").arg(kWorldHost).arg(port("ZAV_UPDATE_MANIFEST_URL"));
        QList<int> portalPorts;
        for (const char *base : {"ZAV_PRIMARY_PORTAL_URL", "ZAV_MIRROR_PORTAL_URL_1", "ZAV_MIRROR_PORTAL_URL_2",
                                 "ZAV_EU_PORTAL_URL", "ZAV_INTL_PORTAL_URL"})
            portalPorts << port(base);
        for (const QRegularExpressionMatch &m :
             QRegularExpression(QStringLiteral("Request \\(file descriptor \\d+\\): (\\S+ \\S+)")).globalMatch(log)) {
            const QString request = m.captured(1);
            const QRegularExpressionMatch connect =
                QRegularExpression(QStringLiteral("^CONNECT %1:(\\d+)$").arg(QRegularExpression::escape(kWorldHost))).match(request);
            if (request == check)
                continue;
            if (connect.hasMatch() && portalPorts.contains(connect.captured(1).toInt()))
                portal = true;
            else if (request.startsWith(updateHost + "upd.json") || request.startsWith(updateHost + "upd-"))
                manifest = true;
            else if (request.startsWith(updateHost + "update"))
                package = true;
            else
                unexpected << request;
        }
        STEP("the proxy saw the portal", portal, log);
        STEP("the proxy saw the manifest", manifest, log);
        STEP("the proxy saw the package", package, log);
        STEP("the proxy saw nothing else", unexpected.isEmpty(), unexpected.join('\n'));
        STEP("the print host was reached directly",
             accessLog().contains(QRegularExpression(QStringLiteral("GET /doc-42\\.pdf\\?rand=\\d{10} "))) &&
                 !log.contains(QStringLiteral("doc-42")),
             accessLog());
        STEP("the PAC file was asked for", !m_pacServer->requestedPaths().isEmpty(), "");
        const QString source = GetParam().route == Route::PacDesktop ? QStringLiteral("GNOME's proxy settings: the PAC file ")
                                                                     : QStringLiteral("ZAV_PROXY_PAC_URL: the PAC file ");
        const QString zavLog = QString::fromUtf8(readFile(m_app + "/zav.log"));
        const QString updateLog = QString::fromUtf8(readFile(m_app + "/update.log"));
        for (const QString *programLog : {&zavLog, &updateLog})
            STEP("the log names the PAC file's source", programLog->contains("requests go by " + source + pacUrl()), *programLog);
        STEP("zav.log names the portal's proxy",
             zavLog.contains(QStringLiteral("zav.proxy: info: %1 goes through 127.0.0.1:%2").arg(kWorldHost).arg(m_proxyPort)),
             zavLog);
        STEP("update.log names the update host's proxy",
             updateLog.contains(QStringLiteral("zav.proxy: info: %1 goes through 127.0.0.1:%2").arg(kWorldHost).arg(m_proxyPort)),
             updateLog);
        STEP("zav.log says the print host goes DIRECT", zavLog.contains("zav.proxy: info: 127.0.0.1 goes DIRECT"), zavLog);
        if (GetParam().route == Route::PacDeadProxyFirst) {
            const QString passed = QStringLiteral("the proxy 127.0.0.1:%1 cannot be reached").arg(m_deadPort);
            STEP("the launcher passed over the dead proxy", zavLog.contains(passed), zavLog);
            STEP("the updater passed over the dead proxy", updateLog.contains(passed), updateLog);
        }
    }

    QString m_world, m_app;
    std::unique_ptr<XvfbServer> m_x;
    std::unique_ptr<QProcess> m_nginx, m_launcher, m_updater, m_proxy;
    std::unique_ptr<TestServer> m_pacServer;
    int m_proxyPort = 0;
    int m_deadPort = 0; // nothing listens there
};

TEST_P(UpdateCycleTest, OfferInstallRelaunchPrintAndRefusedPackage)
{
    // The world: certificates, key, pages, documents, packages, nginx config, a fresh program folder.
    int code = 0;
    const QString made = shell(QStringLiteral("'%1/demo/make-world.sh' '%2' '%3' --autoprint doc-42 %4 2>&1")
                                   .arg(ZAV_SOURCE_DIR, kBuildDir, m_world, proxyNamed() ? "--host " + kWorldHost : QString()),
                               &code, 180000); // keys, documents and two signed packages: slow on a busy machine
    STEP("make the demo world", code == 0, made);
    STEP("program folder has the updater", QFile::exists(m_app + "/update"), "build the update target");
    STEP("program folder has unzip.sh", QFile::exists(m_app + "/unzip.sh"), m_app);
    // A viewer that records how it was called and whether the document was there.
    {
        QFile pdf(m_app + "/pdf");
        pdf.remove();
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("#!/bin/sh\n"
                  "log=\"$(dirname \"$0\")/pdf-calls.log\"\n"
                  "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done;\n"
                  "  printf 'head='; head -c 5 \"$1\" 2>/dev/null; echo; echo end; } >>\"$log\"\n");
        pdf.close();
        pdf.setPermissions(pdf.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }

    m_nginx = std::make_unique<QProcess>();
    m_nginx->setProcessChannelMode(QProcess::ForwardedChannels);
    m_nginx->start("nginx", {"-p", m_world, "-c", m_world + "/nginx.conf", "-e", m_world + "/logs/error.log", "-g",
                             "daemon off;"});
    const QProcessEnvironment env = environment();
    const QString loginUrl = env.value("ZAV_PRIMARY_PORTAL_URL") + "/viewer2/login_v/index.php";
    STEP("nginx serves the portal over TLS", waitUntil(15000, [&] {
             int rc = 0;
             shell(QStringLiteral("curl -sf --connect-to ::127.0.0.1: --cacert '%1' -o /dev/null '%2'")
                       .arg(env.value("ZAV_CA_BUNDLE"), loginUrl),
                   &rc);
             return rc == 0;
         }),
         readFile(m_world + "/logs/error.log"));
    if (proxyNamed()) {
        STEP("tinyproxy forwards to the world's host", startProxy(), proxyLog());
    }
    if (byPac()) {
        m_deadPort = freePort();
        STEP("the PAC file is served", startPacServer(), m_world);
    }
    if (bypassed()) {
        STEP("hosts file for the programs",
             writeFile(programsHostsFile(), "127.0.0.1 " + kWorldHost.toUtf8() + "\n" + readFile("/etc/hosts")),
             programsHostsFile());
    }
    QFile(m_world + "/logs/access.log").resize(0);

    m_x = std::make_unique<XvfbServer>(XvfbServer::WindowManager::Openbox);
    STEP("start Xvfb with openbox", m_x->isRunning(), "");
    const QList<long long> workArea = cardinals(shell("xprop -root _NET_WORKAREA"));
    STEP("window manager publishes the work area", workArea.size() >= 4, "");

    // Launcher 1.0: server selection, login page, title.
    m_launcher = startProgram("zav");
    STEP("launcher starts", m_launcher->state() == QProcess::Running, m_launcher->errorString());
    STEP("launcher selects a server and loads its login page",
         waitUntil(60000, [&] { return accessLog().contains("GET /viewer2/login_v/index.php"); }), accessLog());
    if (deliberateBreak() == "server") {
        m_nginx->terminate();
        m_nginx->waitForFinished(5000);
    }
    if (deliberateBreak() == "unzip")
        QFile::remove(m_app + "/unzip.sh");
    QString launcherWindow;
    STEP("launcher title is \"ZAV Launcher 1.0\"", waitUntil(30000, [&] {
             launcherWindow = findWindow("ZAV Launcher 1\\.0", false);
             return !launcherWindow.isEmpty();
         }),
         shell("xdotool search --name 'ZAV' getwindowname %@ 2>/dev/null"));
    const Geometry before = windowGeometry(launcherWindow);
    {
        // No size saved yet: the whole window, title bar included, covers the work area.
        const QList<long long> frame = cardinals(shell("xprop -id " + launcherWindow + " _NET_FRAME_EXTENTS"));
        const long long left = before.x - frame.value(0), top = before.y - frame.value(2);
        const long long right = before.x + before.width + frame.value(1);
        const long long bottom = before.y + before.height + frame.value(3);
        STEP("first window, frame included, covers the work area",
             frame.size() == 4 && left == workArea[0] && top == workArea[1] && right == workArea[0] + workArea[2] &&
                 bottom == workArea[1] + workArea[3],
             QStringLiteral("outer %1,%2 to %3,%4; frame %5").arg(left).arg(top).arg(right).arg(bottom)
                 .arg(shell("xprop -id " + launcherWindow + " _NET_FRAME_EXTENTS")));
    }

    // The page asks for doc-42 on load: the viewer gets the full path of a real PDF.
    const QString document = m_app + "/doc-42.pdf";
    // The viewer writes its record in several steps: "end" closes it.
    STEP("print reaches the viewer",
         waitUntil(30000, [&] { return readFile(m_app + "/pdf-calls.log").contains("end\n"); }), accessLog());
    const QString calls = QString::fromUtf8(readFile(m_app + "/pdf-calls.log"));
    STEP("viewer gets one argument, the document's full path, with the PDF there",
         calls.startsWith("argc=1\narg=" + document + "\nhead=%PDF-"), calls);
    STEP("document fetched with a time stamp",
         accessLog().contains(QRegularExpression("GET /doc-42\\.pdf\\?rand=\\d{10} ")), accessLog());

    // The updater's offer, faded in at the work area's bottom-right corner.
    QString offer;
    STEP("updater shows its offer", waitUntil(30000, [&] {
             offer = findWindow("ZAV Updator", true);
             return !offer.isEmpty();
         }),
         accessLog());
    STEP("updater fades in to 252", fadedIn(offer), shell("xprop -id " + offer + " _NET_WM_WINDOW_OPACITY"));
    {
        const Geometry g = windowGeometry(offer);
        const QList<long long> frame = cardinals(shell("xprop -id " + offer + " _NET_FRAME_EXTENTS"));
        const long long right = g.x + g.width + frame.value(1), bottom = g.y + g.height + frame.value(3);
        const long long areaRight = workArea[0] + workArea[2], areaBottom = workArea[1] + workArea[3];
        STEP("offer sits at the work area's bottom-right corner",
             qAbs(right - areaRight) <= 2 && qAbs(bottom - areaBottom) <= 2,
             QStringLiteral("outer corner %1,%2; work area corner %3,%4").arg(right).arg(bottom).arg(areaRight).arg(areaBottom));
    }

    STEP("document deleted about 10 s after the hand-off", waitUntil(20000, [&] { return !QFile::exists(document); }),
         document);

    // Accept: download, verify, quit request, install, relaunch.
    clickOfferButton(offer);
    STEP("package downloaded", waitUntil(20000, [&] { return accessLog().contains("GET /update.zip "); }), accessLog());
    STEP("package verified, launcher ends on the quit request", m_launcher->waitForFinished(20000),
         "launcher still running; update.log: " + readFile(m_app + "/update.log"));
    STEP("unzip.sh installs version 1.1", waitUntil(20000, [&] {
             return readFile(m_app + "/settings.ini").contains("version_minor=1") &&
                    readFile(m_app + "/update.log").contains("installed");
         }),
         readFile(m_app + "/update.log") + "\n" + readFile(m_app + "/settings.ini"));
    STEP("window size kept in settings.ini", readFile(m_app + "/settings.ini").contains("[windowstate]"),
         readFile(m_app + "/settings.ini"));

    QString relaunched;
    STEP("launcher 1.1 starts about 7 s later", waitUntil(40000, [&] {
             relaunched = findWindow("ZAV Launcher 1\\.1", false);
             return !relaunched.isEmpty();
         }),
         shell("xdotool search --name 'ZAV' getwindowname %@ 2>/dev/null"));
    {
        const Geometry after = windowGeometry(relaunched);
        STEP("launcher 1.1 has the window size from before",
             qAbs(after.width - before.width) <= 2 && qAbs(after.height - before.height) <= 2,
             QStringLiteral("%1x%2 before, %3x%4 after").arg(before.width).arg(before.height).arg(after.width).arg(after.height));
    }
    STEP("the new updater asks the manifest",
         waitUntil(20000, [&] { return accessLog().count("GET /upd.json ") >= 2; }), accessLog());
    STEP("the new updater finds the same version and ends",
         waitUntil(15000, [&] { return programsOfFolder("update").isEmpty(); }) && findWindow("ZAV Updator", true).isEmpty(),
         "an updater is still running");

    // A package changed after signing: offered, downloaded, refused; nothing installed changes.
    const QString update = m_world + "/www/update";
    QFile::remove(update + "/upd.next");
    ASSERT_TRUE(QFile::copy(update + "/upd-1.2-tampered.json", update + "/upd.next"));
    ASSERT_EQ(::rename(QFile::encodeName(update + "/upd.next").constData(), QFile::encodeName(update + "/upd.json").constData()), 0);
    const QByteArray installed = installedState();
    m_updater = startProgram("update");
    QString tamperedOffer;
    STEP("updater offers 1.2", waitUntil(30000, [&] {
             tamperedOffer = findWindow("ZAV Updator", true);
             return !tamperedOffer.isEmpty();
         }),
         accessLog());
    STEP("offer of 1.2 fades in", fadedIn(tamperedOffer), shell("xprop -id " + tamperedOffer + " _NET_WM_WINDOW_OPACITY"));
    clickOfferButton(tamperedOffer);
    STEP("tampered package downloaded", waitUntil(20000, [&] { return accessLog().contains("GET /update-1.2-tampered.zip "); }),
         accessLog());
    // The refusal ends in the updater's error box; only then is "nothing changed" a finding.
    STEP("tampered package: the updater reports the refusal", waitUntil(30000, [&] { return !findWindow("update", true).isEmpty(); }),
         shell("xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null"));
    STEP("tampered package: no update.zip written", !QFile::exists(m_app + "/update.zip"), "");
    STEP("tampered package: installed files unchanged", installedState() == installed, "");
    STEP("tampered package: no quit request to the launcher", !findWindow("ZAV Launcher 1\\.1", false).isEmpty(),
         "launcher 1.1 is gone");
    STEP("tampered package: install script not run", readFile(m_app + "/update.log").count("installing") == 1,
         readFile(m_app + "/update.log"));

    // Support can follow the whole run in the two logs.
    const QString zavLog = QString::fromUtf8(readFile(m_app + "/zav.log"));
    for (const char *decision : {"zav.selection: info: probe ", "zav.selection: info: locale ", "zav.print: info: print: handed "})
        STEP(QStringLiteral("zav.log has \"%1\"").arg(decision).toStdString(), zavLog.contains(QLatin1String(decision)), zavLog);
    const QString updateLog = QString::fromUtf8(readFile(m_app + "/update.log"));
    for (const char *decision : {"update.check: info: manifest status 200: this is version 1.0 - the server has 1.1 - offered",
                                 "update.download: info: the package verified", "update.install: info: asking the launcher to quit",
                                 "update.install: info: version 1.1 goes in", "update --install[", "update.install: info: starting the launcher",
                                 "update.check: info: manifest status 200: this is version 1.1 - the server has 1.1 - nothing to do",
                                 "update.download: warning: refused: the package does not match its signature"})
        STEP(QStringLiteral("update.log has \"%1\"").arg(decision).toStdString(), updateLog.contains(QLatin1String(decision)), updateLog);

    if (bypassed()) {
        // nginx saw every request above; the proxy, live and logging, saw none but its start check.
        const QString log = proxyLog();
        QStringList requests;
        for (const QRegularExpressionMatch &m :
             QRegularExpression(QStringLiteral("Request \\(file descriptor \\d+\\): (\\S+ \\S+)")).globalMatch(log))
            requests << m.captured(1);
        const QString check = QStringLiteral("GET http://%1:%2/proxy-check")
                                  .arg(kWorldHost)
                                  .arg(QUrl(environment().value("ZAV_UPDATE_MANIFEST_URL")).port());
        STEP("no request of the programs went through the proxy", requests == QStringList{check}, log);
        const int portalPort = QUrl(environment().value("ZAV_EU_PORTAL_URL")).port();
        STEP("the probe and the browser both reached the portal directly",
             accessLog().contains(QStringLiteral("%1 \"GET / ").arg(portalPort)) &&
                 accessLog().contains(QStringLiteral("%1 \"GET /viewer2/login_v/index.php").arg(portalPort)),
             accessLog());
    }
    if (byPac()) {
        checkPacRoutes();
        return;
    }
    if (!proxied())
        return;
    // The programs cannot resolve the world's host: each step above went through the proxy. Its log
    // names each request (CONNECT for https, the whole URL for http).
    const QProcessEnvironment proxiedEnv = environment();
    const auto port = [&](const char *variable) { return QUrl(proxiedEnv.value(variable)).port(); };
    const QString log = proxyLog();
    const QString connect = QStringLiteral("CONNECT %1:%2 ").arg(kWorldHost).arg(port("ZAV_INTL_PORTAL_URL"));
    STEP("portal probe and pages went through the proxy", log.contains(connect), log);
    STEP("the probe and the browser both reached the portal",
         accessLog().contains(QStringLiteral("%1 \"GET / ").arg(port("ZAV_INTL_PORTAL_URL"))) &&
             accessLog().contains(QStringLiteral("%1 \"GET /viewer2/login_v/index.php").arg(port("ZAV_INTL_PORTAL_URL"))),
         accessLog());
    STEP("print download went through the proxy",
         log.contains(QRegularExpression(QStringLiteral("GET http://%1:%2/doc-42\\.pdf\\?rand=\\d{10} ")
                                             .arg(QRegularExpression::escape(kWorldHost))
                                             .arg(port("ZAV_PRINT_BASE_URL")))),
         log);
    const QString updateHost = QStringLiteral("GET http://%1:%2/").arg(kWorldHost).arg(port("ZAV_UPDATE_MANIFEST_URL"));
    STEP("manifest went through the proxy", log.contains(updateHost + "upd.json "), log);
    STEP("package went through the proxy", log.contains(updateHost + "update.zip "), log);
    STEP("no_proxy host reached directly, never through the proxy", !log.contains(kNoProxyHost), log);
    if (GetParam().route != Route::ProxyWithLogin)
        return;

    // The proxy takes no request without the login, so both programs held it and sent it on every
    // step above. Both also logged where their requests go, read from the very variable that carries
    // the login: the proxy's address is in the logs, the login in none of them.
    const QString proxyShown = QStringLiteral("https through 127.0.0.1:%1").arg(m_proxyPort);
    STEP("zav.log names the proxy the login came with", zavLog.contains(proxyShown), zavLog);
    STEP("update.log names the proxy the login came with", updateLog.contains(proxyShown), updateLog);
    QString allLogs;
    for (const QString &name : QDir(m_app).entryList({"*.log", "*.log.*"}, QDir::Files))
        allLogs += name + ":\n" + QString::fromUtf8(readFile(m_app + "/" + name)) + "\n";
    const QString authorization = QString::fromLatin1((kProxyUser + ':' + kProxyPassword).toUtf8().toBase64());
    for (const QString &secret : {kProxyPassword, kProxyLoginInVariables, QStringLiteral("s3cret%2Dpass"), kProxyUser,
                                  authorization})
        EXPECT_FALSE(allLogs.contains(secret)) << secret.toStdString() << " in the programs' logs:\n"
                                               << allLogs.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, UpdateCycleTest,
                         ::testing::Values(RouteCase{"Direct", Route::Direct}, RouteCase{"Proxy", Route::Proxy},
                                           RouteCase{"NoProxyNamesTheWorld", Route::ProxyBypassed},
                                           RouteCase{"ProxyAsksForALogin", Route::ProxyWithLogin},
                                           RouteCase{"PacFileNamedByTheVariable", Route::PacVariable},
                                           RouteCase{"PacFileNamedByTheDesktop", Route::PacDesktop},
                                           RouteCase{"PacFileNamesADeadProxyFirst", Route::PacDeadProxyFirst}),
                         NamedRows());

} // namespace
