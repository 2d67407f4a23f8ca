/*
 * Reads the system time afresh on each call, keeping nothing between calls.
 */
#include "print/LocalClock.h"

QDateTime SystemLocalClock::now() const
{
    return QDateTime::currentDateTime();
}
