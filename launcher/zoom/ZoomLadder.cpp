/*
 * Finds the neighbouring zoom step by scanning one ascending list from either end.
 */
#include "zoom/ZoomLadder.h"

const QList<int> &ZoomLadder::steps()
{
    static const QList<int> ladder{25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500};
    return ladder;
}

int ZoomLadder::stepIn(int percent)
{
    // From 100 or 105 this gives 110; from 500 nothing is larger and the maximum is returned.
    for (const int step : steps()) {
        if (step > percent)
            return step;
    }
    return maximumPercent;
}

int ZoomLadder::stepOut(int percent)
{
    const QList<int> &ladder = steps();
    for (auto step = ladder.crbegin(); step != ladder.crend(); ++step) {
        if (*step < percent)
            return *step;
    }
    return minimumPercent;
}
