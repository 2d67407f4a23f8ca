#pragma once

// The window's size and the settings file it comes from, as the window's rules drive them. Main
// thread only.
class WindowSizing
{
public:
    virtual ~WindowSizing() = default;

    // The end of window creation: read the settings file and size the window.
    virtual void readSettingsAndSize() = 0;
    // Every resize notification.
    virtual void onWindowResized() = 0;
    // Every move.
    virtual void onWindowMoved() = 0;
};
