#include "browser/LocalFileGate.h"
#include "browser/NavigationGuard.h"
#include "browser/QtBrowserEngine.h"
#include "loop/QtScheduler.h"
#include "FakeProcessStarter.h"
#include "TestFiles.h"
#include "Waiting.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The browser adapter over the real engine: which load ends it reports, and for which address, when
// the launcher asks for its local loader page and at once for a login page that cannot be reached.
namespace {

struct Reports : BrowserLifecycleEvents, PageEvents
{
    bool created = false;
    QStringList loadEnds;     // main-frame URL at each load end
    QStringList failedLoads;  // the failed URL of each network failure

    void onBrowserCreated() override { created = true; }
    void onBrowserClosing() override {}
    void onBrowserClosed() override {}
    void onConsoleMessage(const QString &) override {}
    void onLoadFinished(const std::optional<QString> &url) override { loadEnds << url.value_or("(no frame)"); }
    void onNetworkFailure(const std::optional<QString> &, const QString &failedUrl) override
    {
        failedLoads << failedUrl;
    }
};

// An address on 127.0.0.1 whose port nobody listens on: the engine's load is refused.
QString refusedUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    const int port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/viewer2/login_v/index.php").arg(port);
}

enum class Before { Nothing, LocalPage };

class QtBrowserEngineLoads : public ::testing::TestWithParam<Before>
{
};

TEST_P(QtBrowserEngineLoads, ARefusedPageIsReportedAsItsOwnNetworkFailure)
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    XvfbApplication desktop;
    ASSERT_TRUE(desktop.isRunning());

    const QString folder = freshWorkFolder(QStringLiteral("browser-engine-loads"));
    QFile localPage(folder + "/loader.html");
    ASSERT_TRUE(localPage.open(QIODevice::WriteOnly));
    localPage.write("<!doctype html><title>loader</title><body style='background:#222'></body>");
    localPage.close();
    const QString localUrl = QUrl::fromLocalFile(localPage.fileName()).toString();
    const QString refused = refusedUrl();
    ASSERT_FALSE(refused.isEmpty());

    QtScheduler scheduler;
    FakeProcessStarter starter;
    NavigationGuard guard(NavigationPolicy(QStringList{QStringLiteral("127.0.0.1")}), starter);
    auto profile = std::make_unique<QWebEngineProfile>();
    Reports reports;
    {
        QWidget panel;
        panel.resize(640, 480);
        QtBrowserEngine engine(scheduler, profile.get(), &panel, LocalFileGate(QStringList{localUrl}), guard);
        engine.setLifecycleHandler(&reports);
        engine.setPageHandler(&reports);
        ASSERT_TRUE(engine.createBrowser());
        panel.show();
        ASSERT_TRUE(processEventsUntil(30000, [&] { return reports.created; }));

        // As the launcher does when the probes answer fast: the loader page, then at once the login page.
        if (GetParam() == Before::LocalPage)
            engine.load(localUrl);
        engine.load(refused);

        EXPECT_TRUE(processEventsUntil(30000, [&] { return !reports.failedLoads.isEmpty(); }))
            << "load ends: " << reports.loadEnds.join(", ").toStdString();
        EXPECT_EQ(reports.failedLoads.join(", ").toStdString(), refused.toStdString());
        // The local page ends on its own, before the refused one is asked for.
        const QString localEnd = GetParam() == Before::LocalPage ? localUrl : QString();
        EXPECT_EQ(reports.loadEnds.join(", ").toStdString(), localEnd.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(AfterWhat, QtBrowserEngineLoads, ::testing::Values(Before::Nothing, Before::LocalPage),
                         [](const ::testing::TestParamInfo<Before> &info) {
                             return info.param == Before::Nothing ? std::string("Alone")
                                                                  : std::string("RightAfterALocalPage");
                         });

} // namespace
