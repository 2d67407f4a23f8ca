#pragma once

// Ending a program from one of its handlers: the main loop ends at once, no further timer tick or
// queued call runs, and open modal loops return as cancelled. No window is asked to close.
class MainLoop
{
public:
    static void requestEnd(int exitCode = 0);
    static bool ending();
};
