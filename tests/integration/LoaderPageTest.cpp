#include "XvfbApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWebEngineView>

#include <gtest/gtest.h>

// The loader page of the program folder, drawn by the same engine the launcher uses. In the launcher
// it shows only until the portal's page takes its place, which on a loaded machine can come before
// the first paint; here it stays, so a broken page (missing, blank, wrong picture) fails.
TEST(LoaderPage, DrawsTheRingOnTheDarkStage)
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    XvfbApplication desktop;
    ASSERT_TRUE(desktop.isRunning());

    QWebEngineView view;
    view.resize(640, 480);
    bool finished = false;
    bool ok = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool result) {
        finished = true;
        ok = result;
    });
    view.load(QUrl::fromLocalFile(QStringLiteral(ZAV_APP_DIR "/assets/loader.html")));
    view.show();

    const auto ringPixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - 0x4F) < 24 && qAbs(c.green() - 0x8E) < 24 && qAbs(c.blue() - 0xF7) < 24)
                    ++count;
            }
        }
        return count;
    };
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && !(finished && ringPixels(shot) > 50)) {
        QApplication::processEvents(QEventLoop::AllEvents, 100);
        if (finished)
            shot = view.grab().toImage();
    }
    ASSERT_TRUE(finished) << "the page never finished loading";
    EXPECT_TRUE(ok) << "the page failed to load";
    EXPECT_EQ(view.title(), QStringLiteral("Loading"));
    EXPECT_GT(ringPixels(shot), 50) << "no ring drawn";
    // The stage's background, #2A2B34, at a corner.
    EXPECT_EQ(shot.pixelColor(5, 5).name(), QStringLiteral("#2a2b34"));
}
