// The real updater program under its own X server with openbox, against a local update server, beside
// a stand-in launcher window and recording stand-ins for unzip.sh and zav.
#include "NamedRows.h"
#include "HeldProcess.h"
#include "TestFiles.h"
#include "TestRelease.h"
#include "TestServer.h"
#include "TestWindowProcess.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "WestonSession.h"
#include "desktop/X11Desktop.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

// After Qt: Xlib's macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace {
const QFile::Permissions Executable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

enum class Search { AllWindows, OnlyVisible };

unsigned long findWindow(const QString &namePattern, Search search = Search::AllWindows)
{
    QStringList args{"search"};
    if (search == Search::OnlyVisible)
        args << "--onlyvisible";
    return output("xdotool", args << "--name" << namePattern).split('\n').value(0).toULong();
}

QString windowInfo(unsigned long window)
{
    return output("xwininfo", {"-id", QString::number(window)});
}

bool isViewable(unsigned long window)
{
    return windowInfo(window).contains("Map State: IsViewable");
}

int infoValue(const QString &info, const QString &label)
{
    const auto match = QRegularExpression(QRegularExpression::escape(label) + ":\\s+(-?\\d+)").match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QList<qint64> cardinals(const QString &property, unsigned long window = 0)
{
    const QStringList args = window ? QStringList{"-id", QString::number(window), property}
                                    : QStringList{"-root", property};
    const QString text = output("xprop", args).section('=', 1);
    QList<qint64> values;
    for (const QString &item : text.split(',', Qt::SkipEmptyParts))
        values << item.trimmed().toLongLong();
    return values;
}

// What the window manager's close button does: WM_DELETE_WINDOW to the client.
void closeWindow(unsigned long window)
{
    TopLevelWindows windows;
    ASSERT_TRUE(windows.isOpen());
    windows.sendDeleteWindow(window);
}

const qint64 Opacity252 = qRound64(252 / 255.0 * 0xffffffffu);

bool fadedIn(unsigned long window)
{
    return cardinals("_NET_WM_WINDOW_OPACITY", window).value(0) == Opacity252;
}

void clickInstallButton(unsigned long window)
{
    // Onto the button from outside, so the window sees the pointer arrive, then click its centre:
    // client coordinates at 96 dpi (122 + 138 / 2, 136 + 25 / 2).
    output("xdotool", {"mousemove", "0", "0"});
    output("xdotool", {"mousemove", "--sync", "--window", QString::number(window), "191", "148"});
    QThread::msleep(200);
    output("xdotool", {"click", "1"});
}

const TestRelease &release()
{
    static const TestRelease r = TestRelease::make(1024 * 1024, 11);
    return r;
}

// The same package under a key of its own.
const TestRelease &releaseByAnotherKey()
{
    static const TestRelease r = TestRelease::make(1024 * 1024, 11);
    return r;
}

// signature: the manifest's "signature" member; none when empty.
QJsonObject manifest(const QString &version, const QString &packageUrl, const QString &signature = release().signature)
{
    QJsonObject object{{"status", "200"}, {"version", version}, {"url", packageUrl}};
    if (!signature.isEmpty())
        object["signature"] = signature;
    return object;
}

// One program folder: a copy of the updater, settings.ini at 1.0, recording unzip.sh and zav.
class ProgramFolderUnderTest
{
public:
    ProgramFolderUnderTest() : m_dir(freshWorkFolder("updater-program"))
    {
        QFile::copy(QStringLiteral(ZAV_APP_DIR "/update"), m_dir + "/update");
        QFile(m_dir + "/update").setPermissions(Executable);
        writeFile(m_dir + "/settings.ini", "[program]\nversion_major=1\nversion_minor=0\n");
        // Started through /bin/sh, so no execute bit; records its arguments.
        writeFile(m_dir + "/unzip.sh", "echo \"$(date +%s%3N) args=$*\" >> \"" + m_dir.toUtf8() + "/unzip.log\"\n");
        writeFile(m_dir + "/zav", "#!/bin/sh\necho \"$(date +%s%3N)\" >> \"" + m_dir.toUtf8() + "/zav.log\"\n",
                  Executable);
    }

    QString path(const QString &name) const { return m_dir + "/" + name; }

    // The stand-in launcher: the test window program titled like the launcher's window, run from a
    // copy in this folder, since the updater only takes a window of a program from its own folder.
    // On the quit request it ends with "exit 0" and no "closeEvent".
    TestWindowProcess &startLauncherStandIn()
    {
        QFile::copy(TestWindowProcess::programPath(), path("launcher-standin"));
        QFile(path("launcher-standin")).setPermissions(Executable);
        m_standIn = std::make_unique<TestWindowProcess>(QStringList{"--label", "ZAV Launcher 1.0"},
                                                        path("launcher-standin"));
        return *m_standIn;
    }

    void startUpdater(const QString &manifestUrl, const QByteArray &publicKey = release().publicKey)
    {
        startUpdaterProcess(m_updater, manifestUrl, publicKey);
    }
    // One more updater of this folder, beside the first.
    std::unique_ptr<QProcess> startAnotherUpdater(const QString &manifestUrl)
    {
        auto process = std::make_unique<QProcess>();
        startUpdaterProcess(*process, manifestUrl, release().publicKey);
        return process;
    }
    QProcess &updater() { return m_updater; }
    QString updaterErrors() const { return QString::fromLocal8Bit(readFile(path("updater-errors.log"))); }
    void setUpdaterEnvironment(const QString &name, const QString &value) { m_updaterEnvironment[name] = value; }
    bool updaterEnds(int timeoutMs) { return m_updater.waitForFinished(timeoutMs); }

    // The updater's window, found (and possibly unmapped) once its process has created it.
    unsigned long updaterWindow()
    {
        unsigned long window = 0;
        waitUntil(10000, [&] { return (window = findWindow("^ZAV Updator$")) != 0; });
        return window;
    }

    ~ProgramFolderUnderTest()
    {
        if (m_updater.state() != QProcess::NotRunning) {
            m_updater.kill();
            m_updater.waitForFinished(5000);
        }
        const QString errors = updaterErrors();
        if (!errors.isEmpty())
            std::cerr << "[ updater's standard error ]\n" << errors.toStdString();
    }

private:
    void startUpdaterProcess(QProcess &process, const QString &manifestUrl, const QByteArray &publicKey)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("ZAV_UPDATE_MANIFEST_URL", manifestUrl);
        env.insert("ZAV_UPDATE_PUBLIC_KEY", QString::fromLatin1(publicKey));
        for (auto it = m_updaterEnvironment.cbegin(); it != m_updaterEnvironment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // Kept in a file for tests that read why a step failed; shown with the test's output at the end.
        process.setStandardErrorFile(path("updater-errors.log"), QIODevice::Append);
        process.start(path("update"), {});
        process.waitForStarted(10000);
    }

    QString m_dir;
    std::unique_ptr<TestWindowProcess> m_standIn; // ended when destroyed
    QProcess m_updater;
    QMap<QString, QString> m_updaterEnvironment;
};

std::unique_ptr<TestServer> packageServer()
{
    return std::make_unique<TestServer>(QJsonObject{
        {"routes", QJsonObject{{"/update.zip", QJsonObject{{"body_file", release().packageFile}}},
                               {"/tampered.zip", QJsonObject{{"body_file", release().tamperedFile}}},
                               {"/missing.zip", QJsonObject{{"status", 404}}},
                               {"/stalled.zip", QJsonObject{{"stall", true}}},
                               // 16 pieces of 64 KiB, a quarter of a second apart.
                               {"/trickled.zip", QJsonObject{{"body_file", release().packageFile}, {"chunk_delay", 0.25}}},
                               // As above, from a server that names the file and answers ranges.
                               {"/resumable.zip", QJsonObject{{"body_file", release().packageFile},
                                                              {"chunk_delay", 0.25},
                                                              {"headers", QJsonObject{{"ETag", "\"r1\""}}},
                                                              {"ranges", true}}}}}});
}

// A picture of one window, as the screen shows it.
QImage windowPicture(unsigned long window)
{
    const QString file = freshWorkFolder(QStringLiteral("picture")) + "/window.png";
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", QString::number(window), file});
    return QImage(file);
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject manifestAnswer(const QJsonObject &body)
{
    return QJsonObject{{"body", jsonText(body)}};
}

// The update server's answer to "/upd.json"; "/offer.json" offers another version.
std::unique_ptr<TestServer> manifestServer(const QJsonObject &answer)
{
    const QJsonObject offer = manifestAnswer(manifest("1.1", "http://127.0.0.1:9/update.zip"));
    return std::make_unique<TestServer>(
        QJsonObject{{"routes", QJsonObject{{"/upd.json", answer}, {"/offer.json", offer}}}});
}

enum class Click { Pointer, Events };

// A click on the offer's button: the package is downloaded, the launcher asked to quit, the install
// script run and the launcher started again 7 s later; then the updater ends, as the stand-in script
// leaves the package where it was: nothing went in, so there is no trial to watch.
void clickInstallsAndRelaunches(ProgramFolderUnderTest &folder, TestWindowProcess &launcher, unsigned long window,
                                Click click = Click::Pointer)
{
    if (click == Click::Pointer) {
        clickInstallButton(window);
    } else {
        TopLevelWindows windows;
        ASSERT_TRUE(windows.isOpen());
        windows.sendClick(window, 191, 148); // the button's centre, as clickInstallButton
    }
    ASSERT_TRUE(waitUntil(20000, [&] { return QFile::exists(folder.path("unzip.log")); }));
    EXPECT_EQ(readFile(folder.path("update.zip")), release().package);
    EXPECT_EQ(QDir(folder.path("")).entryList({"update.zip*"}, QDir::Files), QStringList{"update.zip"});
    // The install keeps the old version until the new one has started: 60 s after the relaunch, 7 s away.
    EXPECT_TRUE(readFile(folder.path("unzip.log")).trimmed().endsWith("args=--trial 67 1.1"))
        << readFile(folder.path("unzip.log")).toStdString();
    EXPECT_TRUE(launcher.waitFor("exit ", 10000)) << "the launcher got no quit request";
    EXPECT_FALSE(launcher.lines().contains("closeEvent")) << "the launcher was closed, not asked to quit";

    ASSERT_TRUE(waitUntil(20000, [&] { return QFile::exists(folder.path("zav.log")); }));
    const qint64 installedAt = readFile(folder.path("unzip.log")).split(' ').value(0).toLongLong();
    const qint64 relaunchedAt = readFile(folder.path("zav.log")).trimmed().toLongLong();
    // Both times come from shells started anew, each late by as much as the machine is loaded; the
    // exact 7 s is the install sequence's own test, on virtual time. Here: a wait of seconds, not none.
    EXPECT_GE(relaunchedAt - installedAt, 5000);
    EXPECT_LE(relaunchedAt - installedAt, 20000);
    EXPECT_TRUE(folder.updaterEnds(10000));
    EXPECT_EQ(folder.updater().exitCode(), 0);
}

template <class Desktop>
Desktop *startDesktop();

template <>
XvfbServer *startDesktop()
{
    return new XvfbServer(XvfbServer::WindowManager::Openbox);
}

template <>
WestonSession *startDesktop()
{
    return new WestonSession;
}

std::string whyNotRunning(const XvfbServer &)
{
    return "Xvfb did not start";
}

std::string whyNotRunning(const WestonSession &session)
{
    return "weston did not start:\n" + session.log().toStdString();
}

// One desktop for all the tests of a fixture; for each test a program folder, and the update servers
// once the test asks for an offer.
template <class Desktop>
class UpdaterProgramOn : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "updater-program-test";
        static char *argv[] = {name, nullptr};
        s_app = new QCoreApplication(argc, argv);
        s_desktop = startDesktop<Desktop>();
    }
    static void TearDownTestSuite()
    {
        delete s_desktop;
        delete s_app;
        s_desktop = nullptr;
        s_app = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_desktop->isRunning()) << whyNotRunning(*s_desktop); }

    // Serves a manifest that offers version with the package at packagePath, signed as given (no
    // "signature" member when empty), and starts the updater against it.
    void startOffered(const QString &version, const QString &packagePath,
                      const QString &signature = release().signature)
    {
        packages = packageServer();
        manifests = manifestServer(manifestAnswer(manifest(version, packages->url(packagePath), signature)));
        ASSERT_TRUE(packages->isRunning() && manifests->isRunning());
        folder.startUpdater(manifests->url("/upd.json"));
    }

    // As startOffered; then waits for the offer's window to fade in and gives it.
    unsigned long offer(const QString &version, const QString &packagePath,
                        const QString &signature = release().signature)
    {
        startOffered(version, packagePath, signature);
        if (HasFatalFailure())
            return 0;
        const unsigned long window = folder.updaterWindow();
        EXPECT_NE(window, 0u) << "no window titled like the updater; updater "
                              << (folder.updater().state() == QProcess::Running ? "running" : "ended");
        EXPECT_TRUE(window && waitUntil(10000, [&] { return fadedIn(window); })) << "the offer did not fade in";
        return HasFailure() ? 0 : window;
    }

    // Posts the quit request as the launcher does: the updater ends well, within limitMs, far less
    // than the transfer under way would take.
    void endsAtOnceOnQuitRequest(unsigned long window, qint64 limitMs)
    {
        QElapsedTimer sinceQuit;
        sinceQuit.start();
        X11Desktop().postQuitRequest(window);
        ASSERT_TRUE(folder.updaterEnds(10000));
        const qint64 endedAfterMs = sinceQuit.elapsed();
        std::cout << "[ figures ] updater ended " << endedAfterMs << " ms after the quit request" << std::endl;
        EXPECT_LT(endedAfterMs, limitMs);
        EXPECT_EQ(folder.updater().exitCode(), 0);
    }

    ProgramFolderUnderTest folder;
    std::unique_ptr<TestServer> packages;
    std::unique_ptr<TestServer> manifests;

    static inline QCoreApplication *s_app = nullptr;
    static inline Desktop *s_desktop = nullptr;
};

using UpdaterProgram = UpdaterProgramOn<XvfbServer>;
// A Wayland session (weston with XWayland): both programs run on XWayland, so their windows are X11
// windows that the other finds by title, and the quit request and the offer's hints still work.
using UpdaterProgramOnWayland = UpdaterProgramOn<WestonSession>;
} // namespace

struct CheckCase
{
    const char *name;
    std::function<QJsonObject()> answer; // the update server's answer to /upd.json
    bool staysUnseen;   // else the updater ends by itself
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdaterCheck : public UpdaterProgram, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(UpdaterCheck, EndsOrWaitsUnseen)
{
    const auto server = manifestServer(GetParam().answer());
    ASSERT_TRUE(server->isRunning());
    folder.startUpdater(server->url("/upd.json"));
    if (!GetParam().staysUnseen) {
        ASSERT_TRUE(folder.updaterEnds(15000));
        EXPECT_EQ(folder.updater().exitCode(), 0);
        return;
    }
    const unsigned long window = folder.updaterWindow();
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(folder.updaterEnds(2000));
    EXPECT_TRUE(windowInfo(window).contains("Map State: IsUnMapped")) << windowInfo(window).toStdString();
    X11Desktop().postQuitRequest(window); // what the launcher does on close
    EXPECT_TRUE(folder.updaterEnds(10000));
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdaterCheck,
    ::testing::Values(
        CheckCase{"same version", [] { return manifestAnswer(manifest("1.0", "http://127.0.0.1:9/update.zip")); },
                  false},
        CheckCase{"404 answer carrying an offer",
                  [] {
                      return QJsonObject{{"status", 404},
                                         {"body", jsonText(manifest("1.1", "http://127.0.0.1:9/update.zip"))}};
                  },
                  false},
        CheckCase{"redirect to an offer", [] { return QJsonObject{{"redirect", "/offer.json"}}; }, false},
        CheckCase{"not JSON", [] { return QJsonObject{{"body", "<html>maintenance</html>"}}; }, false},
        CheckCase{"nested 300 000 levels deep, never closed",
                  [] { return QJsonObject{{"body", QStringLiteral("{\"status\":") + QString(300000, '[')}}; }, false},
        CheckCase{"status ok", [] { return manifestAnswer(QJsonObject{{"status", "ok"}}); }, true}),
    NamedRows());

TEST_F(UpdaterProgram, FadesInAtTheCornerDownloadsInstallsAndRelaunches)
{
    TestWindowProcess &launcherStandIn = folder.startLauncherStandIn();
    unsigned long launcher = 0;
    ASSERT_TRUE(waitUntil(20000, [&] { return (launcher = findWindow("^ZAV Launcher 1.0$")) && isViewable(launcher); }));
    // A 40-pixel taskbar along the bottom, so the work area is not the screen.
    output("xprop", {"-id", QString::number(launcher), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                     "_NET_WM_STRUT_PARTIAL", "0,0,0,40,0,0,0,0,0,0,0,1279"});
    ASSERT_TRUE(waitUntil(5000, [] { return cardinals("_NET_WORKAREA").value(3) == 1024 - 40; }));

    ASSERT_TRUE(writeFile(folder.path("update.zip"), "old package"));
    const unsigned long window = offer("1.1", "/update.zip");
    ASSERT_NE(window, 0u);

    // Fade-in: 63 steps of 4, ending at 252 of 255, and no further.
    QThread::msleep(300);
    EXPECT_EQ(cardinals("_NET_WM_WINDOW_OPACITY", window).value(0), Opacity252);
    EXPECT_TRUE(output("xprop", {"-id", QString::number(window), "_NET_WM_STATE"}).contains("_NET_WM_STATE_SKIP_TASKBAR"));

    // The frame's outer bottom right corner on the work area's.
    const QString info = windowInfo(window);
    const QList<qint64> frame = cardinals("_NET_FRAME_EXTENTS", window); // left, right, top, bottom
    ASSERT_EQ(frame.size(), 4);
    EXPECT_EQ(infoValue(info, "Width"), 383);
    EXPECT_EQ(infoValue(info, "Height"), 271);
    EXPECT_EQ(infoValue(info, "Absolute upper-left X") + 383 + frame[1], 1280);
    EXPECT_EQ(infoValue(info, "Absolute upper-left Y") + 271 + frame[3], 1024 - 40);

    clickInstallsAndRelaunches(folder, launcherStandIn, window);
}

struct FailingPackage
{
    const char *name;
    const char *path;                  // on the package server
    std::function<QString()> signature; // the manifest's; empty: no "signature" member
    const char *reason;                // what the updater gives on standard error
};

void PrintTo(const FailingPackage &c, std::ostream *os)
{
    *os << c.name;
}

class UpdaterFailure : public UpdaterProgram, public ::testing::WithParamInterface<FailingPackage>
{
};

TEST_P(UpdaterFailure, ShowsTheBoxKeepsTheOldPackageAndAsksNothing)
{
    TestWindowProcess &launcherStandIn = folder.startLauncherStandIn();
    ASSERT_TRUE(waitUntil(20000, [] { return findWindow("^ZAV Launcher 1.0$") != 0; }));
    ASSERT_TRUE(writeFile(folder.path("update.zip"), "old package"));
    const unsigned long window = offer("1.1", GetParam().path, GetParam().signature());
    ASSERT_NE(window, 0u);

    clickInstallButton(window);
    unsigned long box = 0;
    ASSERT_TRUE(waitUntil(20000, [&] { return (box = findWindow("^update$", Search::OnlyVisible)) != 0; }))
        << "requests: " << packages->requestedPaths().join(' ').toStdString();
    EXPECT_EQ(packages->requestedPaths(), QStringList{GetParam().path});
    closeWindow(box); // as its title bar's close button does; no key that could linger for the next box
    ASSERT_TRUE(waitUntil(10000, [&] { return !isViewable(box); }));

    // The button stays disabled: another click asks for nothing. The close comes after the click in
    // the X server's order, so once the updater has ended it has handled the click; a click that
    // started a download would have asked the server first.
    clickInstallButton(window);
    closeWindow(window);
    ASSERT_TRUE(folder.updaterEnds(20000));
    EXPECT_EQ(folder.updater().exitCode(), 0);
    EXPECT_EQ(packages->requestedPaths(), QStringList{GetParam().path});
    EXPECT_EQ(readFile(folder.path("update.zip")), QByteArray("old package"));
    EXPECT_EQ(QDir(folder.path("")).entryList({"update.zip*"}, QDir::Files), QStringList{"update.zip"});
    EXPECT_FALSE(QFile::exists(folder.path("unzip.log")));
    EXPECT_TRUE(launcherStandIn.isRunning()) << "the launcher was asked to quit";
    // The box says only that the update failed; the reason is this row's own.
    EXPECT_TRUE(folder.updaterErrors().contains(QString::fromUtf8(GetParam().reason)))
        << "expected \"" << GetParam().reason << "\" in:\n" << folder.updaterErrors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UpdaterFailure,
    ::testing::Values(
        FailingPackage{"Missing", "/missing.zip", [] { return release().signature; }, "404"},
        FailingPackage{"Tampered", "/tampered.zip", [] { return release().signature; },
                       "the package does not match its signature"},
        FailingPackage{"signed with another key", "/update.zip", [] { return releaseByAnotherKey().signature; },
                       "which is not trusted"},
        FailingPackage{"no signature", "/update.zip", [] { return QString(); },
                       "the signature is missing or malformed"},
        FailingPackage{"signature of another file", "/update.zip", [] { return release().tamperedSignature; },
                       "the package does not match its signature"}),
    NamedRows());

TEST_F(UpdaterProgram, ClosedDuringTheWaitItDoesNotRelaunch)
{
    // Held as the wait for the relaunch begins, so the close comes inside it on any machine.
    folder.setUpdaterEnvironment(HeldProcess::holdVariable, QStringLiteral("relaunch-wait"));
    // No launcher running: no quit request, the script still runs.
    const unsigned long window = offer("2.0", "/update.zip");
    ASSERT_NE(window, 0u);

    clickInstallButton(window);
    HeldProcess held(folder.updater().processId(), 20000);
    ASSERT_TRUE(held.isHeld()) << "the updater never began the wait: " << held.state().toStdString();
    ASSERT_TRUE(waitUntil(20000, [&] { return QFile::exists(folder.path("unzip.log")); }));
    closeWindow(window);
    const qint64 closedAt = nowMs();
    QThread::msleep(500); // the close is in the updater's queue
    held.resume();
    ASSERT_TRUE(folder.updaterEnds(10000));
    // Taken at once, the close ends the updater within moments; left waiting, it ends at the relaunch,
    // 4 s or more after the close.
    EXPECT_LT(nowMs() - closedAt, 3000) << "the updater waited for the relaunch after the close";
    // One that relaunched started the stand-in, which notes its start at once.
    EXPECT_FALSE(waitUntil(1000, [&] { return QFile::exists(folder.path("zav.log")); }))
        << "relaunched after the close";
}

// The window keeps answering while the package arrives: the download's progress shows below the
// button and moves on, and a quit request is taken at once.
TEST_F(UpdaterProgram, ShowsTheDownloadsProgressAndAQuitRequestStopsTheDownloadAtOnce)
{
    const unsigned long window = offer("1.1", "/trickled.zip");
    ASSERT_NE(window, 0u);
    const QImage beforeClick = windowPicture(window);

    clickInstallButton(window);
    ASSERT_TRUE(waitUntil(10000, [&] { return packages->requestedPaths().contains("/trickled.zip"); }));
    QThread::msleep(800);
    const QImage early = windowPicture(window);
    QThread::msleep(1500);
    const QImage later = windowPicture(window);
    ASSERT_FALSE(early.isNull());
    ASSERT_FALSE(later.isNull());
    // Below the button, where the bar is: it appeared with the download and then moved on.
    const QRect bar(24, 176, 335, 20);
    EXPECT_NE(beforeClick.copy(bar), early.copy(bar)) << "no progress shown";
    EXPECT_NE(early.copy(bar), later.copy(bar)) << "the window did not redraw the progress";

    // The rest of the package would take about two seconds more: a second, with room for a loaded
    // machine.
    ASSERT_NO_FATAL_FAILURE(endsAtOnceOnQuitRequest(window, 1500));
    EXPECT_TRUE(QDir(folder.path("")).entryList({"update.zip*"}, QDir::Files | QDir::Hidden).isEmpty())
        << "a cancelled package leaves nothing";
    EXPECT_FALSE(QFile::exists(folder.path("unzip.log")));
    QThread::msleep(500);
    EXPECT_FALSE(QFile::exists(folder.path("zav.log")));
}

TEST_F(UpdaterProgram, AQuitRequestDuringAStalledDownloadEndsItAtOnceWithNothingInstalled)
{
    const unsigned long window = offer("1.1", "/stalled.zip");
    ASSERT_NE(window, 0u);
    clickInstallButton(window);
    ASSERT_TRUE(waitUntil(10000, [&] { return packages->requestedPaths().contains("/stalled.zip"); }));
    QThread::msleep(1500); // past the first install tick, which waits for the package

    // Seconds, not the minute a stalled server would hold the updater for.
    ASSERT_NO_FATAL_FAILURE(endsAtOnceOnQuitRequest(window, 5000));
    EXPECT_TRUE(QDir(folder.path("")).entryList({"update.zip*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFile::exists(folder.path("unzip.log")));
}

// The launcher's quit request reaches the updater while the updater cannot run (held as a busy
// machine may hold it, as the install's tick has come and the verified package is about to go in).
// When it runs again the install and the request wait side by side, and the request wins: nothing is
// installed, the launcher is not asked to quit, nothing is started.
TEST_F(UpdaterProgram, AQuitRequestQueuedBeforeAnOverdueInstallTickPreventsTheInstall)
{
    folder.setUpdaterEnvironment(HeldProcess::holdVariable, QStringLiteral("install-tick"));
    TestWindowProcess &launcherStandIn = folder.startLauncherStandIn();
    ASSERT_TRUE(waitUntil(20000, [] { return findWindow("^ZAV Launcher 1.0$") != 0; }));
    const unsigned long window = offer("1.1", "/update.zip");
    ASSERT_NE(window, 0u);

    clickInstallButton(window);
    HeldProcess held(folder.updater().processId(), 20000);
    ASSERT_TRUE(held.isHeld()) << "the install never came due: " << held.state().toStdString();
    ASSERT_EQ(readFile(folder.path("update.zip")), release().package) << "the install came before the package";
    ASSERT_FALSE(QFile::exists(folder.path("unzip.log"))) << "installed before the install came due";
    X11Desktop().postQuitRequest(window);
    QThread::msleep(500); // the request is in the updater's queue
    held.resume();

    ASSERT_TRUE(folder.updaterEnds(10000));
    EXPECT_EQ(folder.updater().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(folder.path("unzip.log"))) << "installed after the quit request";
    EXPECT_TRUE(launcherStandIn.isRunning()) << "the launcher was asked to quit";
    EXPECT_FALSE(waitUntil(1000, [&] { return QFile::exists(folder.path("zav.log")); })) << "a launcher was started";
}

// An updater killed in the middle of the download leaves its part behind; the next one continues it
// with a range request and installs the whole, verified package.
TEST_F(UpdaterProgram, KilledMidDownloadTheNextTryContinues)
{
    TestWindowProcess &launcherStandIn = folder.startLauncherStandIn();
    ASSERT_TRUE(waitUntil(20000, [] { return findWindow("^ZAV Launcher 1.0$") != 0; }));
    unsigned long window = offer("1.1", "/resumable.zip");
    ASSERT_NE(window, 0u);
    clickInstallButton(window);
    const QString partial = folder.path("update.zip.part");
    ASSERT_TRUE(waitUntil(10000, [&] { return QFileInfo(partial).size() >= 256 * 1024; }));
    folder.updater().kill();
    ASSERT_TRUE(folder.updaterEnds(10000));
    const qint64 kept = QFileInfo(partial).size();
    ASSERT_LT(kept, release().package.size());
    EXPECT_TRUE(QFile::exists(folder.path("update.zip.part.info")));
    EXPECT_FALSE(QFile::exists(folder.path("update.zip")));

    folder.startUpdater(manifests->url("/upd.json"));
    window = folder.updaterWindow();
    ASSERT_TRUE(waitUntil(10000, [&] { return fadedIn(window); }));
    clickInstallsAndRelaunches(folder, launcherStandIn, window);
    QStringList ranges;
    for (const QJsonObject &request : packages->requests())
        ranges << request["headers"].toObject()["range"].toString();
    EXPECT_EQ(ranges, (QStringList{"", QStringLiteral("bytes=%1-").arg(kept)}));
}

// One updater per program folder: a second one ends at once, asking the update server nothing, so one
// folder never has two downloads; once the first is killed, the next one offers again.
TEST_F(UpdaterProgram, ASecondUpdaterOfTheFolderEndsAtOnce)
{
    const unsigned long window = offer("1.1", "/update.zip");
    ASSERT_NE(window, 0u);
    const int manifestRequests = manifests->requests().size();

    QElapsedTimer since;
    since.start();
    std::unique_ptr<QProcess> second = folder.startAnotherUpdater(manifests->url("/upd.json"));
    ASSERT_TRUE(second->waitForFinished(10000));
    std::cout << "[ figures ] the second updater ended after " << since.elapsed() << " ms" << std::endl;
    EXPECT_LT(since.elapsed(), 3000);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(manifests->requests().size(), manifestRequests);
    EXPECT_EQ(output("xdotool", {"search", "--name", "^ZAV Updator$"}).split('\n', Qt::SkipEmptyParts).size(), 1);

    folder.updater().kill();
    ASSERT_TRUE(folder.updaterEnds(10000));
    ASSERT_TRUE(waitUntil(10000, [] { return findWindow("^ZAV Updator$") == 0; }));
    folder.startUpdater(manifests->url("/upd.json"));
    const unsigned long next = folder.updaterWindow();
    ASSERT_NE(next, 0u);
    EXPECT_TRUE(waitUntil(10000, [&] { return fadedIn(next); })) << "the updater after the killed one offered nothing";
}

TEST_F(UpdaterProgramOnWayland, FindsTheLauncherFadesInInstallsAndRelaunches)
{
    TestWindowProcess &launcherStandIn = folder.startLauncherStandIn();
    unsigned long launcher = 0;
    ASSERT_TRUE(waitUntil(20000, [&] { return (launcher = findWindow("^ZAV Launcher 1.0$")) && isViewable(launcher); }))
        << "no X11 window titled like the launcher";

    // weston's window manager writes _NET_WM_STATE itself (it has no taskbar): the skip state is not checked here.
    const unsigned long window = offer("1.1", "/update.zip");
    ASSERT_NE(window, 0u);

    // A headless weston has no seat; XWayland 22 ends on a pointer moved with XTEST there.
    clickInstallsAndRelaunches(folder, launcherStandIn, window, Click::Events);
}

// Where the user asks Qt for its Wayland platform, the offer is a Wayland window: no X11 call is made
// on its id, so no X error ends the updater; it waits for the user as anywhere else.
TEST_F(UpdaterProgramOnWayland, UserChosenWaylandPlatformDoesNotEndTheUpdater)
{
    folder.setUpdaterEnvironment("QT_QPA_PLATFORM", "wayland");
    ASSERT_NO_FATAL_FAILURE(startOffered("1.1", "/update.zip"));
    ASSERT_TRUE(waitUntil(20000, [&] { return manifests->requestedPaths().contains("/upd.json"); }));
    QThread::msleep(3000); // the offer is shown and fading in
    EXPECT_EQ(folder.updater().state(), QProcess::Running) << "the updater ended with " << folder.updater().exitCode();
    EXPECT_EQ(findWindow("^ZAV Updator$"), 0u) << "the offer is an X11 window";
}
