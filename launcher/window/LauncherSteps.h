#pragma once

#include <functional>

// Steps of the launcher's window rules that other parts of the launcher provide. Each may stay
// empty; all run on the main thread.
struct LauncherSteps
{
    // The end of window creation: read the settings file and size the window.
    std::function<void()> readSettingsAndSize;
    // Every resize notification, before the maximized-state step.
    std::function<void()> onResized;
    // Every move.
    std::function<void()> saveSizeOnMove;
    // Chooses the portal server and loads its viewer login page.
    std::function<void()> selectPortal;
    // The window is closing: transfers under way stop, and nothing they would have led to happens.
    std::function<void()> cancelTransfers;
    // Before a tick starts a program: handles a quit request that already waits; true when the
    // program is ending.
    std::function<bool()> takePendingQuitRequest;
};
