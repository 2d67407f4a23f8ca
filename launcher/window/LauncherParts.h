#pragma once

// The rest of the launcher as the window's rules see it; all on the main thread.
class LauncherParts
{
public:
    virtual ~LauncherParts() = default;

    // The end of window creation: read the settings file and size the window.
    virtual void readSettingsAndSize() = 0;
    // Every resize notification.
    virtual void onWindowResized() = 0;
    // Every move.
    virtual void onWindowMoved() = 0;
    // Chooses the portal server and loads its viewer login page.
    virtual void selectPortal() = 0;
    // The window is closing: transfers under way stop, nothing they would have led to happens, and a
    // version on trial learns that its window was closed.
    virtual void onWindowClosing() = 0;
    // The proxy login dialog is open, waiting for the user.
    virtual bool isAskingForProxyLogin() const = 0;
};
