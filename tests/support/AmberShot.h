#pragma once

#include <QPoint>
#include <QString>

// The launcher's own pages (offline, crash) in a screenshot of the whole screen: their heading and
// button are amber (#F2A33A), a colour neither the loader page nor the engine's error page has.
namespace AmberShot {
// Takes the screenshot into shotFile and counts sampled amber pixels in it.
int amberPixels(const QString &shotFile);
// The centre of the page's button in a screenshot taken before: the rows where the amber colour runs
// unbroken over many pixels (the heading above it is text, broken between letters); null when none.
QPoint buttonCentre(const QString &shotFile);
} // namespace AmberShot
