#pragma once

// The launcher that already runs for this program folder, as a second start sees it.
class RunningLauncher
{
public:
    // How long a start waits for the folder's lock: the updater starts the new version a few seconds
    // after asking the old one to quit, and an old launcher may take that long to end.
    static constexpr int lockWaitMs = 5000;

    // Brings the running launcher's main window to the front. Its window may not exist yet when both
    // starts came at once, so the search goes on for a few seconds; nothing happens when it stays
    // unfound (no display, or a launcher that is ending).
    // Returns the status the second start ends with.
    static int bringToFront();
};
