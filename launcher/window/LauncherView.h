#pragma once

// What the main window's rules need of the window on screen. Main thread only.
class LauncherView
{
public:
    virtual ~LauncherView() = default;

    virtual void hideWindow() = 0;
    // Asks the window to close now; the close query decides whether it does.
    virtual void requestClose() = 0;
};
