// The launcher's window state across runs under openbox on a 1280 x 800 screen without panels: a saved
// width wider than the screen starts the window maximized, a maximized window is saved wider than the
// screen so the next run starts maximized too, and closing the window saves nothing.
#include "LauncherRun.h"
#include "NamedRows.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

// Readable values in failure messages.
void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.width() << "x" << rect.height() << " at " << rect.x() << "," << rect.y();
}

void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << "x" << size.height();
}

namespace {

QString describe(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

class LauncherWindowStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windows.isOpen());
        ASSERT_EQ(windows.workArea(), QRect(0, 0, 1280, 800));
        // Nothing answers here: the launcher's window goes through its start and stays on its own.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        nowhere = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    }

    void prepare(LauncherRun &run, const QByteArray &settings)
    {
        ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
        run.pointEndpointsAt(nowhere, nowhere);
        // No updater window to share the screen with.
        ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\nexit 0\n"));
        if (!settings.isNull()) {
            QFile file(run.folder() + "settings.ini");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
        }
    }

    // The launcher's window once the window manager has framed it; Qt may replace the native window,
    // so it is looked up each time.
    TopLevelWindows::WindowId window() const { return windows.managedWindows().value(0); }

    // Waits until the window shows the state and, once that came, a frame rectangle that stays
    // the same for a second and a half.
    bool settlesIn(bool maximized, QRect &frame)
    {
        frame = {};
        if (!waitUntil(30000, [&] {
                const TopLevelWindows::WindowId w = window();
                return w && windows.isViewable(w) && windows.isMaximized(w) == maximized &&
                       windows.frameRect(w).isValid();
            }))
            return false;
        QRect last = windows.frameRect(window());
        qint64 stableSince = nowMs();
        waitUntil(15000, [&] {
            const QRect now = windows.frameRect(window());
            if (now != last) {
                last = now;
                stableSince = nowMs();
            }
            return nowMs() - stableSince >= 1500;
        });
        frame = last;
        return windows.isMaximized(window()) == maximized;
    }

    static QSize savedSize(const LauncherRun &run)
    {
        const QByteArray ini = run.readFile("settings.ini");
        QSize size;
        for (const QByteArray &line : ini.split('\n')) {
            if (line.startsWith("width="))
                size.setWidth(line.mid(6).trimmed().toInt());
            else if (line.startsWith("height="))
                size.setHeight(line.mid(7).trimmed().toInt());
        }
        return size;
    }

    // Closes the window as the window manager's close button does and waits for the process to end.
    void closeAndWait(LauncherRun &run)
    {
        windows.sendDeleteWindow(window());
        ASSERT_TRUE(run.process().waitForFinished(30000)) << "launcher still running after its close";
        EXPECT_EQ(run.process().exitCode(), 0);
    }

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox, 1280, 800};
    TopLevelWindows windows;
    QString nowhere;
};

struct StartCase
{
    const char *name;
    const char *settings; // nullptr: no settings.ini
    bool maximized;
    QRect frame;    // of the first window; for a maximized start the frame it restores to
    QSize saved;    // in settings.ini after the run
};

void PrintTo(const StartCase &c, std::ostream *out)
{
    *out << c.name;
}

class StartCases : public LauncherWindowStateTest, public ::testing::WithParamInterface<StartCase>
{
};

// The frame of a window larger than the work area cannot lie on it whole: its title bar and left edge
// do, and it is as large as the saved size (or the work-area fit) says.
TEST_P(StartCases, FirstShowFollowsTheSavedSizeAndTheCloseSavesNothing)
{
    const StartCase &c = GetParam();
    LauncherRun run(QStringLiteral("window-state"));
    prepare(run, c.settings ? QByteArray(c.settings) : QByteArray());
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(run.start()) << run.process().errorString().toStdString();

    QRect frame;
    STEP("first window in its state", settlesIn(c.maximized, frame), describe(frame));
    if (c.maximized) {
        EXPECT_EQ(frame, windows.workArea()) << describe(frame).toStdString();
        // Saved wider than the screen while maximized, so a run that ended now would start maximized.
        EXPECT_EQ(savedSize(run), QSize(1281, 800)) << run.readFile("settings.ini").toStdString();
        windows.requestMaximized(window(), false);
        STEP("restored", settlesIn(false, frame), describe(frame));
    }
    EXPECT_EQ(frame, c.frame) << describe(frame).toStdString();
    // The window as it was last seen before the close is what settings.ini keeps.
    const QSize beforeClose = savedSize(run);
    closeAndWait(run);
    EXPECT_EQ(savedSize(run), beforeClose) << run.readFile("settings.ini").toStdString();
    EXPECT_EQ(savedSize(run), c.saved) << run.readFile("settings.ini").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartCases,
    ::testing::Values(
        // A saved width wider than the screen can only come from a maximized window.
        StartCase{"WiderThanTheScreenBy1", "[windowstate]\nwidth=1281\nheight=700\n", true, {0, 50, 1281, 700}, {1281, 700}},
        StartCase{"WiderThanTheWorkAreaBy20", "[windowstate]\nwidth=1300\nheight=700\n", true, {0, 50, 1300, 700},
                  {1300, 700}},
        // More than 20 px wider: fitted to the work area. Openbox restores its frame one pixel above and
        // left of the screen, so only the launcher's centring puts it on the work area.
        StartCase{"FarWiderThanTheWorkArea", "[windowstate]\nwidth=5000\nheight=700\n", true, {0, 0, 1280, 800},
                  {1280, 800}},
        StartCase{"Saved", "[windowstate]\nwidth=1000\nheight=700\n", false, {140, 50, 1000, 700}, {1000, 700}},
        StartCase{"AlmostTheWorkArea", "[windowstate]\nwidth=1250\nheight=780\n", false, {15, 10, 1250, 780},
                  {1250, 780}},
        StartCase{"ScreenWidth", "[windowstate]\nwidth=1280\nheight=800\n", false, {0, 0, 1280, 800}, {1280, 800}},
        StartCase{"NoSettings", nullptr, false, {0, 0, 1280, 800}, {1280, 800}}),
    NamedRows());

TEST_F(LauncherWindowStateTest, AWindowMaximizedAtTheCloseStartsMaximizedNextTime)
{
    LauncherRun first(QStringLiteral("window-state-first"));
    prepare(first, "[windowstate]\nwidth=1000\nheight=700\n");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(first.start()) << first.process().errorString().toStdString();
    QRect frame;
    STEP("first run shows the saved size", settlesIn(false, frame), describe(frame));
    windows.requestMaximized(window(), true);
    STEP("maximized by the user", settlesIn(true, frame), describe(frame));
    // Saved wider than the screen, as tall as the maximized window.
    EXPECT_EQ(savedSize(first), QSize(1281, 800)) << first.readFile("settings.ini").toStdString();
    closeAndWait(first);
    const QByteArray carried = first.readFile("settings.ini");
    EXPECT_EQ(savedSize(first), QSize(1281, 800)) << carried.toStdString();

    LauncherRun second(QStringLiteral("window-state-second"));
    prepare(second, carried);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(second.start()) << second.process().errorString().toStdString();
    STEP("next run starts maximized", settlesIn(true, frame), describe(frame));
    EXPECT_EQ(frame, windows.workArea()) << describe(frame).toStdString();
}

} // namespace
