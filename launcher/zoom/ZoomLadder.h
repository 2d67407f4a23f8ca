#pragma once

#include <QList>

// The page's zoom levels, in percent, as a browser steps through them, and which levels a setting may
// hold. Plain rules, no state.
class ZoomLadder
{
public:
    static constexpr int defaultPercent = 100;
    static constexpr int minimumPercent = 25;
    static constexpr int maximumPercent = 500;

    static const QList<int> &steps();
    // The next step above or below percent (which need not be a step itself); the ends stay put.
    static int stepIn(int percent);
    static int stepOut(int percent);
    // A stored level is taken when it lies within the ladder's ends; anything else is ignored.
    static bool accepts(int percent) { return percent >= minimumPercent && percent <= maximumPercent; }
};
