#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

// What the screen shows, from screenshots of the whole screen (ImageMagick's import).
namespace ScreenShot {
// Takes the screenshot into shotFile and counts the sampled pixels of colour in it (each channel
// within tolerance, every step-th pixel of every step-th row).
int pixelsOf(const QColor &colour, const QString &shotFile, int tolerance = 12, int step = 4);
// The launcher's own pages (offline, crash): their heading and button are amber (#F2A33A), a colour
// neither the loader page nor the engine's error page has.
int amberPixels(const QString &shotFile);
// The centre of such a page's button in a screenshot taken before: the rows where the amber colour
// runs unbroken over many pixels (the heading above it is text, broken between letters); null when none.
QPoint buttonCentre(const QString &shotFile);
} // namespace ScreenShot
