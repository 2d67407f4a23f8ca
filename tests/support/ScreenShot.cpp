/*
 * Finds things on the screen by their colour. pixelsOf() and amberPixels() write a new screenshot,
 * while buttonCentre() only reads one, so one of them has to run before it with the same file.
 */
#include "ScreenShot.h"

#include <QImage>
#include <QProcess>
#include <QStringList>

namespace {
const QColor amber(0xF2, 0xA3, 0x3A);
constexpr int amberTolerance = 24;

bool isNear(const QColor &c, const QColor &colour, int tolerance)
{
    // The limit is exclusive: with tolerance 24, amber's red of 242 accepts 219 but not 218.
    return qAbs(c.red() - colour.red()) < tolerance && qAbs(c.green() - colour.green()) < tolerance &&
           qAbs(c.blue() - colour.blue()) < tolerance;
}
} // namespace

int ScreenShot::pixelsOf(const QColor &colour, const QString &shotFile, int tolerance, int step)
{
    QProcess::execute(QStringLiteral("timeout"), {"20", "import", "-window", "root", shotFile});
    const QImage shot(shotFile);
    int count = 0;
    // An image that could not be loaded has no height, so the count stays 0.
    for (int y = 0; y < shot.height(); y += step) {
        for (int x = 0; x < shot.width(); x += step) {
            if (isNear(shot.pixelColor(x, y), colour, tolerance))
                ++count;
        }
    }
    return count;
}

int ScreenShot::amberPixels(const QString &shotFile)
{
    return pixelsOf(amber, shotFile, amberTolerance, 2);
}

QPoint ScreenShot::buttonCentre(const QString &shotFile)
{
    const QImage shot(shotFile);
    qint64 sumX = 0, sumY = 0, rows = 0;
    for (int y = 0; y < shot.height(); ++y) {
        int run = 0, longest = 0, longestEnd = 0;
        for (int x = 0; x < shot.width(); ++x) {
            run = isNear(shot.pixelColor(x, y), amber, amberTolerance) ? run + 1 : 0;
            if (run > longest) {
                longest = run;
                longestEnd = x;
            }
        }
        // Only rows with more than 60 amber pixels in one stretch count. A stretch from x = 200 to
        // 299 has length 100 and end 299, so its middle is 299 - 50 = 249; the result averages
        // these middles and the row numbers.
        if (longest > 60) {
            sumX += longestEnd - longest / 2;
            sumY += y;
            ++rows;
        }
    }
    return rows == 0 ? QPoint() : QPoint(int(sumX / rows), int(sumY / rows));
}
