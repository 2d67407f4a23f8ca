// The real launcher's find bar: Ctrl+F opens it over the page, the typed word's matches are counted
// ("1 из 5"), Enter and Shift+Enter move through them, Escape closes the bar.
#include "PortalWindowTest.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const QString page = QStringLiteral("<!doctype html><title>Fruit</title><h1>Kumquat list</h1>"
                                    "<p>kumquat one</p><p>a KUMQUAT two</p><p>kumquat three</p>"
                                    "<p>pear</p><p>kumquat four, kumquat five</p>"
                                    "<script>window.addEventListener('load', () => fetch('/beacon/loaded'));</script>");

class LauncherFindTest : public PortalWindowTest
{
protected:
    LauncherFindTest() : PortalWindowTest(QStringLiteral("launcher-find")) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPortalWith(htmlPage(page), 204));
    }

    bool logged(const QString &line) const { return QString::fromUtf8(run.readFile("zav.log")).contains(line); }
    // What the bar said last.
    QString lastShown() const
    {
        const QString log = QString::fromUtf8(run.readFile("zav.log"));
        const QString mark = QStringLiteral("find: the bar shows \"");
        const int at = int(log.lastIndexOf(mark));
        return at < 0 ? QString() : log.mid(at + mark.size()).section('"', 0, 0);
    }
};

TEST_F(LauncherFindTest, CtrlFFindsAndCountsTheMatchesAndEscapeClosesTheBar)
{
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitUntil(60000, [&] { return portal->requestedPaths().contains("/beacon/loaded"); }));
    TopLevelWindows::WindowId window = 0;
    ASSERT_TRUE(waitUntil(30000, [&] {
        for (TopLevelWindows::WindowId found : windows.windowsTitled("ZAV Launcher 1.2")) {
            if (windows.isViewable(found))
                window = found;
        }
        return window != 0;
    }));
    const QString id = QString::number(window);
    xdotool({"windowactivate", "--sync", id});
    xdotool({"windowfocus", "--sync", id});

    xdotool({"key", "ctrl+f"});
    xdotool({"type", "--delay", "30", "kumquat"});
    // Every match counted, the engine's case-blind search included.
    ASSERT_TRUE(waitUntil(10000, [&] { return lastShown() == "1 из 6"; })) << run.readFile("zav.log").toStdString();
    xdotool({"key", "Return"});
    EXPECT_TRUE(waitUntil(10000, [&] { return lastShown() == "2 из 6"; })) << lastShown().toStdString();
    xdotool({"key", "Return"});
    EXPECT_TRUE(waitUntil(10000, [&] { return lastShown() == "3 из 6"; })) << lastShown().toStdString();
    xdotool({"key", "shift+Return"});
    EXPECT_TRUE(waitUntil(10000, [&] { return lastShown() == "2 из 6"; })) << lastShown().toStdString();

    const QString shot = freshWorkFolder(QStringLiteral("find-bar")) + "/find-bar.png";
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", "root", shot});
    EXPECT_TRUE(QFile::exists(shot));
    std::cout << "[ screenshot ] " << shot.toStdString() << std::endl;

    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil(10000, [&] { return logged("find: the bar closed"); }));
    // Closed: the page has the keys again, and a word typed now searches nothing.
    xdotool({"type", "--delay", "30", "pear"});
    waitUntil(1000, [] { return false; });
    EXPECT_FALSE(logged("Нет совпадений")) << run.readFile("zav.log").toStdString();
    EXPECT_FALSE(logged("kumquat")) << "the searched text was logged";
}

} // namespace
