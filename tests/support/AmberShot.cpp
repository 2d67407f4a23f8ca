/*
 * Both functions compare pixels with one amber shade; amberPixels writes the screenshot that
 * buttonCentre later reads. An image that fails to load has zero size, so the loops are skipped
 * and the results are 0 and a null point.
 */
#include "AmberShot.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStringList>

namespace {
bool isAmber(const QColor &c)
{
    return qAbs(c.red() - 0xF2) < 24 && qAbs(c.green() - 0xA3) < 24 && qAbs(c.blue() - 0x3A) < 24;
}
} // namespace

int AmberShot::amberPixels(const QString &shotFile)
{
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", "root", shotFile});
    const QImage shot(shotFile);
    int count = 0;
    // Every second row and column is sampled, so the count is about a quarter of the amber pixels.
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            if (isAmber(shot.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

QPoint AmberShot::buttonCentre(const QString &shotFile)
{
    const QImage shot(shotFile);
    qint64 sumX = 0, sumY = 0, rows = 0;
    for (int y = 0; y < shot.height(); ++y) {
        int run = 0, longest = 0, longestEnd = 0;
        for (int x = 0; x < shot.width(); ++x) {
            run = isAmber(shot.pixelColor(x, y)) ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                longestEnd = x;
            }
        }
        if (longest > 60) {
            // longestEnd is the run's last pixel: a run from 100 to 199 gives 199 - 50 = 149.
            sumX += longestEnd - longest / 2;
            sumY += y;
            ++rows;
        }
    }
    return rows == 0 ? QPoint() : QPoint(int(sumX / rows), int(sumY / rows));
}
