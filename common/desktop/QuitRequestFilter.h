#pragma once

// Ends the program's main loop when the other program posts it the quit request (see X11Desktop):
// no window is asked to close, no timer ticks afterwards, an open modal box returns as cancelled
// and its caller runs to its end. A request that comes during a blocking call takes effect when
// the call has returned and the loop runs again.
class QuitRequestFilter
{
public:
    // Call once the QApplication exists; does nothing off X11.
    static void install();
    // For a step about to start something: handles what the X server has already sent (a round trip
    // brings all of it in), so that a quit request sent before the step came due wins over it. True
    // when the program is ending.
    static bool takePendingRequest();
};
