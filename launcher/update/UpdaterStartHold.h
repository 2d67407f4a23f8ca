#pragma once

// The updater's start, held back while a version on trial has not confirmed its start: until then the
// updater that installed it still runs and holds the updater's lock. Main thread only.
class UpdaterStartHold
{
public:
    virtual ~UpdaterStartHold() = default;
    // Before the start comes due: the start waits for the release.
    virtual void holdUpdaterStart() = 0;
    // The start is made now if it came due meanwhile, else when it comes due.
    virtual void releaseUpdaterStart() = 0;
};
