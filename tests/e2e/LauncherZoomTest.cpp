// The real launcher's zoom: Ctrl+plus, Ctrl with the wheel and Ctrl+0 change how the portal's page is
// drawn, the level is kept in settings.ini, and the next start shows the page at that level again.
// The page reports its device pixel ratio, which follows the zoom, to the server on load and on resize.
#include "PortalWindowTest.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString reportingPage = QStringLiteral(
    "<!doctype html><title>Zoomed page</title><h1>A portal page</h1>"
    "<script>function report() { fetch('/beacon/zoom?dpr=' + window.devicePixelRatio + '&width=' + window.innerWidth); }"
    "window.addEventListener('load', report); window.addEventListener('resize', report);</script>");

class LauncherZoomTest : public PortalWindowTest
{
protected:
    LauncherZoomTest() : PortalWindowTest(QStringLiteral("launcher-zoom")) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPortalWith(htmlPage(reportingPage), 204));
    }

    // The device pixel ratios the page reported, from the request numbered `from` on.
    QList<double> ratios(int from = 0) const
    {
        QList<double> found;
        const QStringList paths = portal->requestedPaths();
        for (int i = from; i < paths.size(); ++i) {
            if (paths[i].startsWith("/beacon/zoom?"))
                found << QUrlQuery(paths[i].section('?', 1)).queryItemValue("dpr").toDouble();
        }
        return found;
    }
    bool lastRatioIs(double ratio, int from = 0) const
    {
        const QList<double> found = ratios(from);
        return !found.isEmpty() && std::abs(found.last() - ratio) < 0.01;
    }
    std::string reported(int from = 0) const
    {
        QStringList text;
        for (double ratio : ratios(from))
            text << QString::number(ratio);
        return text.join(' ').toStdString();
    }
    QString zoomSetting() const
    {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("\\[view\\]\\s*zoom=(\\S*)")).match(QString::fromUtf8(run.readFile("settings.ini")));
        return match.captured(1);
    }
    TopLevelWindows::WindowId launcherWindow() const
    {
        TopLevelWindows::WindowId found = 0;
        waitUntil(30000, [&] {
            for (TopLevelWindows::WindowId window : windows.windowsTitled("ZAV Launcher 1.2")) {
                if (windows.isViewable(window))
                    found = window;
            }
            return found != 0;
        });
        return found;
    }
    void focus(TopLevelWindows::WindowId window)
    {
        const QString id = QString::number(window);
        xdotool({"windowactivate", "--sync", id});
        xdotool({"windowfocus", "--sync", id});
        // Over the page, for the wheel.
        xdotool({"mousemove", "--window", id, "--sync", "300", "300"});
    }
};

TEST_F(LauncherZoomTest, KeysAndTheWheelZoomThePageAndTheNextStartShowsItAgain)
{
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitUntil(60000, [&] { return lastRatioIs(1.0); })) << reported();
    const TopLevelWindows::WindowId first = launcherWindow();
    ASSERT_NE(first, 0u);
    focus(first);

    // 100 → 110 → 125 %.
    xdotool({"key", "ctrl+plus"});
    ASSERT_TRUE(waitUntil(10000, [&] { return lastRatioIs(1.1); })) << reported();
    xdotool({"key", "ctrl+plus"});
    ASSERT_TRUE(waitUntil(10000, [&] { return lastRatioIs(1.25); })) << reported();
    EXPECT_EQ(zoomSetting(), "125");
    // A notch towards the user with Ctrl held: one step down, 110 %.
    xdotool({"keydown", "ctrl", "click", "5", "keyup", "ctrl"});
    ASSERT_TRUE(waitUntil(10000, [&] { return lastRatioIs(1.1); })) << reported();
    EXPECT_EQ(zoomSetting(), "110");

    // Closed and started again: the page comes back at 110 %.
    windows.sendDeleteWindow(first);
    ASSERT_TRUE(waitUntil(30000, [&] { return run.programsOfFolder(QStringLiteral("zav")).isEmpty(); }));
    EXPECT_EQ(zoomSetting(), "110") << run.readFile("settings.ini").toStdString();
    const int before = int(portal->requestedPaths().size());
    const std::unique_ptr<QProcess> again = run.startAgain();
    ASSERT_TRUE(waitUntil(60000, [&] { return !ratios(before).isEmpty(); })) << reported(before);
    EXPECT_TRUE(waitUntil(10000, [&] { return lastRatioIs(1.1, before); })) << reported(before);

    // Ctrl+0: back to 100 %, kept so.
    const TopLevelWindows::WindowId second = launcherWindow();
    ASSERT_NE(second, 0u);
    focus(second);
    xdotool({"key", "ctrl+0"});
    EXPECT_TRUE(waitUntil(10000, [&] { return lastRatioIs(1.0, before); })) << reported(before);
    EXPECT_EQ(zoomSetting(), "100");
}

} // namespace
