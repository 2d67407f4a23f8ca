// The Debian package from the outside, as an administrator and a desk user meet it: ./run package
// builds it for one release (ZAV_PACKAGE_SYSTEM: debian12 or debian13; the machine's own when unset;
// another release's is built in its test-in root); apt installs it with its dependencies into a clean
// root of that release (tests/package/clean-root); an ordinary user starts it through the desktop
// entry's Exec line against the demo world (nginx on 127.0.0.1, the test's own Xvfb with openbox),
// whose 1.1 update is made from the packaged programs, so it runs on that release too; the updater
// brings that user's folder to 1.1; apt upgrades the package to 1.2 and the next start refreshes the
// user's folder keeping the window size; apt-get remove leaves no file of the package. Every step
// names itself when it fails.
//
// Needs root (debootstrap, chroot) and Debian's mirror. The clean root's base and apt's downloads are
// kept in ZAV_PACKAGE_TEST_CACHE (default: the build folder's package-test-cache/), so later runs
// only copy the base and install from the kept packages.
#include "FolderPrograms.h"
#include "TestFiles.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kBuildDir = QFileInfo(QStringLiteral(ZAV_APP_DIR)).absolutePath();
const QString kCleanRoot = QStringLiteral(ZAV_SOURCE_DIR "/tests/package/clean-root");
constexpr uid_t kDeskUid = 4242; // the root's user, as clean-root makes it

// The release the package is for: debian12, debian13.
QString packageSystem()
{
    const QString named = qEnvironmentVariable("ZAV_PACKAGE_SYSTEM");
    if (!named.isEmpty())
        return named;
    QString id, version;
    for (const QString &line : QString::fromUtf8(readFile("/etc/os-release")).split('\n')) {
        const QString value = line.section('=', 1).remove('"');
        if (line.startsWith("ID="))
            id = value;
        else if (line.startsWith("VERSION_ID="))
            version = value.section('.', 0, 0);
    }
    return id + version;
}

// debootstrap's name of a release, empty for one the package is not built for.
QString suiteOf(const QString &system)
{
    if (system == "debian12")
        return "bookworm";
    if (system == "debian13")
        return "trixie";
    return {};
}

struct Finished
{
    int code = -1;
    QString output;
};

// A program with fixed arguments of this test; output and errors together. A program still running
// after timeoutMs is ended and counts as failed.
Finished run(const QString &program, const QStringList &args, int timeoutMs,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Finished r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.output = QString::fromUtf8(p.readAll()) + "\n(ended after " + QString::number(timeoutMs / 1000) + " s)";
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll()).trimmed();
    return r;
}

QString tail(const QString &text, int lines = 30)
{
    return text.split('\n').mid(qMax(0, int(text.count('\n')) + 1 - lines)).join('\n');
}

QString sectionOf(const QByteArray &ini, const QString &name)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(ini).split('\n')) {
        if (line.startsWith('['))
            inside = line.trimmed() == '[' + name + ']';
        else if (inside && !line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join('\n');
}

// The client area of a window on the root window, as xwininfo reports it.
QRect clientRect(TopLevelWindows::WindowId window)
{
    const QString out = run("xwininfo", {"-id", QString::number(window)}, 10000).output;
    const auto value = [&](const char *label) {
        const QRegularExpressionMatch m = QRegularExpression(QString(label) + ":\\s*(-?\\d+)").match(out);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")};
}

class DebianPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "makes a root with debootstrap and enters it with chroot: run as root";
        m_work = freshWorkFolder("debian-package");
        m_root = m_work + "/root";
        m_cache = qEnvironmentVariable("ZAV_PACKAGE_TEST_CACHE", kBuildDir + "/package-test-cache");
        m_userFolder = m_root + "/home/desk/.local/share/zav";
    }

    void TearDown() override
    {
        stopUserPrograms();
        if (m_nginx && m_nginx->state() != QProcess::NotRunning) {
            m_nginx->terminate();
            if (!m_nginx->waitForFinished(5000))
                m_nginx->kill();
            m_nginx->waitForFinished(5000);
        }
        m_windows.reset();
        m_x.reset();
        // The root holds a whole system: kept only when a step failed, for a look into it.
        if (!m_work.isEmpty() && !HasFailure())
            run("rm", {"-rf", "--one-file-system", m_work}, 120000);
    }

    // Every program that runs from the user's folder or from the packaged one.
    QList<pid_t> userPrograms() const
    {
        return programsOfFolder(m_userFolder) + programsOfFolder(m_root + "/opt/zav");
    }

    void stopUserPrograms()
    {
        for (pid_t pid : userPrograms())
            kill(pid, SIGTERM);
        waitUntil(10000, [&] { return userPrograms().isEmpty(); });
        for (pid_t pid : userPrograms())
            kill(pid, SIGKILL);
        if (m_launcher && m_launcher->state() != QProcess::NotRunning) {
            m_launcher->kill();
            m_launcher->waitForFinished(5000);
        }
    }

    Finished inRoot(const QString &command, int timeoutMs = 120000) const
    {
        return run(kCleanRoot, {"root", m_root, m_cache, "/bin/sh", "-c", command}, timeoutMs);
    }

    // Every path of the root (relative, with a leading "/"), /proc, /dev and /sys left out.
    QSet<QString> pathsOfRoot() const
    {
        QSet<QString> paths;
        QDirIterator it(m_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(m_root.size());
            if (!path.startsWith("/proc/") && !path.startsWith("/dev/") && !path.startsWith("/sys/"))
                paths << path;
        }
        return paths;
    }

    // The desktop entry's Exec line, field codes (%f, %U, ...) removed.
    QString execLine() const
    {
        const QString entry = QString::fromUtf8(readFile(m_root + "/usr/share/applications/zav.desktop"));
        const QRegularExpressionMatch m = QRegularExpression("^Exec=(.*)$", QRegularExpression::MultilineOption).match(entry);
        return m.hasMatch() ? m.captured(1).remove(QRegularExpression("%[a-zA-Z]")).trimmed() : QString();
    }

    // Starts the desktop entry's command as the root's user, with the world's endpoints.
    bool startFromMenu()
    {
        QStringList args{"user", m_root, "DISPLAY=" + m_x->display(), "LANG=C.UTF-8"};
        for (const QString &line : QString::fromUtf8(readFile(m_world + "/world.env")).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith("ZAV_"))
                args << QString(line).replace(m_root + "/", "/"); // the CA file, as the root sees it
        }
        args << "/bin/sh" << "-c" << execLine();
        m_launcher = std::make_unique<QProcess>();
        m_launcher->setProcessChannelMode(QProcess::ForwardedChannels);
        m_launcher->start(kCleanRoot, args);
        return m_launcher->waitForStarted(10000);
    }

    TopLevelWindows::WindowId waitForWindow(const QString &title, int timeoutMs)
    {
        TopLevelWindows::WindowId found = 0;
        waitUntil(timeoutMs, [&] {
            for (TopLevelWindows::WindowId w : m_windows->windowsTitled(title)) {
                if (m_windows->isViewable(w) && clientRect(w).width() > 50) {
                    found = w;
                    return true;
                }
            }
            return false;
        }, 250);
        return found;
    }

    QString accessLog() const { return QString::fromUtf8(readFile(m_world + "/logs/access.log")); }
    QString windowTitles() const { return m_windows->allTitles().join(" | "); }

    QString m_work, m_root, m_cache, m_world, m_userFolder;
    std::unique_ptr<XvfbServer> m_x;
    std::unique_ptr<TopLevelWindows> m_windows;
    std::unique_ptr<QProcess> m_nginx, m_launcher;
};

TEST_F(DebianPackageTest, InstallStartUpdateUpgradeRemove)
{
    const QString system = packageSystem();
    const QString suite = suiteOf(system);
    STEP("a release the package is built for", !suite.isEmpty(), system);
    // The package version names the release: 1.0+deb12, 1.0+deb13.
    const QString release = "+deb" + system.mid(QStringLiteral("debian").size());

    // The package, as ./run package builds it, and a 1.2 of the same build to upgrade to.
    QProcessEnvironment buildEnv = QProcessEnvironment::systemEnvironment();
    buildEnv.insert("ZAV_BUILD_DIR", kBuildDir);
    const Finished packaged = run(ZAV_SOURCE_DIR "/run", {"package", system}, 3600000, buildEnv);
    STEP("./run package builds the package and lintian finds neither errors nor warnings", packaged.code == 0,
         tail(packaged.output));
    const QString deb10 = kBuildDir + "/zav_1.0" + release + "_amd64.deb";
    STEP(("the package is " + QFileInfo(deb10).fileName()).toStdString(), packaged.output.contains("package: " + deb10),
         tail(packaged.output));
    const Finished version10 = run("dpkg-deb", {"--field", deb10, "Version"}, 10000);
    STEP(("its version is 1.0" + release).toStdString(), version10.output == "1.0" + release, version10.output);
    const Finished packaged12 = run(ZAV_SOURCE_DIR "/run", {"package", system, "--version", "1.2", "--out", m_work},
                                    1800000, buildEnv);
    const QString deb12 = m_work + "/zav_1.2" + release + "_amd64.deb";
    STEP("./run package builds a 1.2", packaged12.code == 0 && QFile::exists(deb12), tail(packaged12.output));

    const Finished made = run(kCleanRoot, {"make", m_cache, m_root, suite}, 1800000);
    STEP(("a clean root of " + suite).toStdString(), made.code == 0, tail(made.output));
    STEP(("the clean root is " + suite).toStdString(),
         QString::fromUtf8(readFile(m_root + "/etc/os-release")).contains("VERSION_CODENAME=" + suite),
         readFile(m_root + "/etc/os-release"));
    const QSet<QString> beforeInstall = pathsOfRoot();
    STEP("the clean root has no Qt", !QFileInfo::exists(m_root + "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6"), "");
    QDir().mkpath(m_root + "/var/tmp/debs");
    ASSERT_TRUE(QFile::copy(deb10, m_root + "/var/tmp/debs/" + QFileInfo(deb10).fileName()));
    ASSERT_TRUE(QFile::copy(deb12, m_root + "/var/tmp/debs/" + QFileInfo(deb12).fileName()));

    // apt pulls every dependency from Depends alone.
    const Finished installed = inRoot("apt-get install -y -q --no-install-recommends /var/tmp/debs/" +
                                          QFileInfo(deb10).fileName(), 1800000);
    STEP("apt installs the package with its dependencies", installed.code == 0, tail(installed.output));
    STEP("/usr/bin/zav and the program folder are there",
         QFileInfo(m_root + "/usr/bin/zav").isExecutable() && QFileInfo(m_root + "/opt/zav/zav").isExecutable(), "");
    {
        struct stat info{};
        const bool readOnly = ::stat(QFile::encodeName(m_root + "/opt/zav").constData(), &info) == 0 && info.st_uid == 0 &&
                              !(info.st_mode & (S_IWGRP | S_IWOTH));
        STEP("the packaged folder belongs to root and only root writes it", readOnly, "");
    }

    // The world: portal bases, update server offering 1.1; its CA file lies inside the root. Its
    // programs are the packaged ones: those of the build may be another release's.
    const Finished unpacked = run("dpkg-deb", {"--extract", deb10, m_work + "/unpacked"}, 60000);
    STEP("unpack the package", unpacked.code == 0 && QDir().rename(m_work + "/unpacked/opt/zav", m_work + "/unpacked/app"),
         unpacked.output);
    m_world = m_root + "/srv/world";
    const Finished world = run(ZAV_SOURCE_DIR "/demo/make-world.sh", {m_work + "/unpacked", m_world}, 180000);
    STEP("make the demo world", world.code == 0, world.output);
    m_nginx = std::make_unique<QProcess>();
    m_nginx->setProcessChannelMode(QProcess::ForwardedChannels);
    m_nginx->start("nginx", {"-p", m_world, "-c", m_world + "/nginx.conf", "-e", m_world + "/logs/error.log", "-g", "daemon off;"});
    STEP("nginx serves the update manifest", waitUntil(15000, [&] {
             return run("curl", {"-sf", "-o", "/dev/null", QString::fromUtf8(readFile(m_world + "/world.env"))
                                                               .section("ZAV_UPDATE_MANIFEST_URL=", 1).section('\n', 0, 0)},
                        10000).code == 0;
         }, 200),
         readFile(m_world + "/logs/error.log"));

    m_x = std::make_unique<XvfbServer>(XvfbServer::WindowManager::Openbox);
    STEP("start Xvfb with openbox", m_x->isRunning(), "");
    m_windows = std::make_unique<TopLevelWindows>();
    STEP("the desktop entry starts zav", execLine() == "zav", execLine());

    // First start: the user's folder is made from the package, the login page shows in "ZAV Launcher 1.0".
    STEP("start through the desktop entry as the user", startFromMenu(), m_launcher->errorString());
    STEP("the launcher loads the portal's login page",
         waitUntil(90000, [&] { return accessLog().contains("GET /viewer2/login_v/index.php"); }, 250), accessLog());
    STEP("window \"ZAV Launcher 1.0\"", waitForWindow("ZAV Launcher 1.0", 60000) != 0, windowTitles());
    {
        struct stat info{};
        const bool owned = ::stat(QFile::encodeName(m_userFolder + "/settings.ini").constData(), &info) == 0 &&
                           info.st_uid == kDeskUid;
        STEP("the user's folder is made, the user's own", owned, m_userFolder);
        STEP("the user's folder is at 1.0", sectionOf(readFile(m_userFolder + "/settings.ini"), "program") ==
                                                 "version_major=1\nversion_minor=0",
             readFile(m_userFolder + "/settings.ini"));
    }

    // The update cycle in the user's folder: offer, click, download, quit, install, relaunch at 1.1.
    TopLevelWindows::WindowId offer = waitForWindow("ZAV Updator", 60000);
    STEP("the updater offers 1.1", offer != 0, windowTitles() + "\n" + accessLog());
    // The offer fades in; a click before its button takes input is lost, so it is clicked until the
    // download starts. Its button lies at (122, 136, 138 x 25) of its 383-wide layout.
    STEP("a click on the offer downloads the package", waitUntil(60000, [&] {
             const double scale = clientRect(offer).width() / 383.0;
             run("xdotool", {"mousemove", "--window", QString::number(offer), QString::number(int((122 + 69) * scale)),
                             QString::number(int((136 + 12) * scale)), "sleep", "0.3", "click", "1"},
                 10000);
             return waitUntil(1500, [&] { return accessLog().contains("GET /update.zip "); });
         }, 0),
         accessLog());
    STEP("the launcher 1.0 ends on the updater's quit request", m_launcher->waitForFinished(60000),
         readFile(m_userFolder + "/update.log"));
    STEP("unzip.sh installs 1.1 into the user's folder", waitUntil(60000, [&] {
             return readFile(m_userFolder + "/update.log").contains("installed") &&
                    sectionOf(readFile(m_userFolder + "/settings.ini"), "program") == "version_major=1\nversion_minor=1";
         }),
         readFile(m_userFolder + "/update.log") + readFile(m_userFolder + "/settings.ini"));
    STEP("the packaged folder stays at 1.0",
         sectionOf(readFile(m_root + "/opt/zav/settings.ini"), "program") == "version_major=1\nversion_minor=0",
         readFile(m_root + "/opt/zav/settings.ini"));
    const TopLevelWindows::WindowId relaunched = waitForWindow("ZAV Launcher 1.1", 90000);
    STEP("the updater starts \"ZAV Launcher 1.1\"", relaunched != 0, windowTitles());
    // The new version is on trial until it shows a page; a close before that would roll it back.
    STEP("version 1.1 shows a page and confirms its install",
         waitUntil(60000, [&] { return readFile(m_userFolder + "/update.log").contains("install confirmed"); }, 250),
         readFile(m_userFolder + "/update.log"));
    STEP("the 1.1 updater finds nothing newer and ends",
         waitUntil(60000, [&] { return programsOfFolder(m_userFolder, "update").isEmpty(); }, 250), windowTitles());

    // The user gives the window a size of its own; the close keeps it in settings.ini.
    run("xdotool", {"windowsize", QString::number(relaunched), "900", "640"}, 10000);
    STEP("the window takes the user's size",
         waitUntil(15000, [&] { return clientRect(relaunched).size() == QSize(900, 640); }, 100),
         QString::number(clientRect(relaunched).width()) + "x" + QString::number(clientRect(relaunched).height()));
    const QRect sized = m_windows->frameRect(relaunched);
    m_windows->sendDeleteWindow(relaunched);
    STEP("the launcher 1.1 ends on its close",
         waitUntil(30000, [&] { return programsOfFolder(m_userFolder).isEmpty(); }, 250), "still running");
    const QString windowState = sectionOf(readFile(m_userFolder + "/settings.ini"), "windowstate");
    STEP("the close keeps the size in settings.ini",
         windowState.contains(QStringLiteral("width=%1").arg(sized.width())) &&
             windowState.contains(QStringLiteral("height=%1").arg(sized.height())),
         windowState + QStringLiteral(" (frame %1x%2)").arg(sized.width()).arg(sized.height()));
    STEP("the browser storage is in the user's folder", QFileInfo(m_userFolder + "/appdata").isDir(), m_userFolder);
    ASSERT_TRUE(writeFile(m_userFolder + "/appdata/kept-storage", "the user's own"));
    ASSERT_EQ(::chown(QFile::encodeName(m_userFolder + "/appdata/kept-storage").constData(), kDeskUid, kDeskUid), 0);

    // apt upgrades the package: the next start refreshes the user's folder to 1.2.
    const Finished upgraded = inRoot("apt-get install -y -q --no-install-recommends /var/tmp/debs/" +
                                         QFileInfo(deb12).fileName(), 600000);
    STEP("apt upgrades the package to 1.2", upgraded.code == 0, tail(upgraded.output));
    STEP("start through the desktop entry after the upgrade", startFromMenu(), m_launcher->errorString());
    const TopLevelWindows::WindowId upgradedWindow = waitForWindow("ZAV Launcher 1.2", 90000);
    STEP("window \"ZAV Launcher 1.2\"", upgradedWindow != 0, windowTitles());
    STEP("the user's folder is at 1.2",
         sectionOf(readFile(m_userFolder + "/settings.ini"), "program") == "version_major=1\nversion_minor=2",
         readFile(m_userFolder + "/settings.ini"));
    STEP("the window has the user's size",
         waitUntil(10000, [&] { return m_windows->frameRect(upgradedWindow).size() == sized.size(); }, 100),
         QStringLiteral("%1x%2 kept, %3x%4 shown")
             .arg(sized.width()).arg(sized.height())
             .arg(m_windows->frameRect(upgradedWindow).width()).arg(m_windows->frameRect(upgradedWindow).height()));
    STEP("the browser storage is kept", readFile(m_userFolder + "/appdata/kept-storage") == "the user's own",
         m_userFolder);
    stopUserPrograms();

    // apt-get remove: of every path the package listed, only folders that are not its own are left.
    const Finished listed = inRoot("dpkg -L zav");
    STEP("dpkg -L lists the package's files", listed.code == 0 && listed.output.contains("/opt/zav/zav"), listed.output);
    const Finished removed = inRoot("apt-get remove -y -q zav", 600000);
    STEP("apt-get remove", removed.code == 0, tail(removed.output));
    QStringList left;
    for (const QString &path : listed.output.split('\n', Qt::SkipEmptyParts)) {
        if (path == "/." || !QFileInfo::exists(m_root + path))
            continue;
        const bool othersFolder = QFileInfo(m_root + path).isDir() &&
                                  (beforeInstall.contains(path) || inRoot("dpkg-query -S '" + path + "'").code == 0);
        if (!othersFolder)
            left << path;
    }
    STEP("no file of the package is left", left.isEmpty(), left.join('\n'));
    STEP("dpkg knows the package no more, configuration included", inRoot("dpkg -s zav").code != 0,
         inRoot("dpkg -s zav").output);
    STEP("the user's folder stays", QFile::exists(m_userFolder + "/settings.ini"), m_userFolder);
}

} // namespace
