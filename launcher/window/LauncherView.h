#pragma once

#include <QSize>
#include <QString>

// What the main window's rules need of the window on screen. Main thread only.
class LauncherView
{
public:
    virtual ~LauncherView() = default;

    virtual void setCaption(const QString &caption) = 0;
    virtual void hideWindow() = 0;
    // Asks the window to close now; the close query decides whether it does.
    virtual void requestClose() = 0;
    // The whole window rectangle, frame and title bar included, in device pixels.
    virtual QSize outerSize() const = 0;
    // Each change is followed by the panel's fill-the-client-area alignment.
    virtual void setPanelWidth(int width) = 0;
    virtual void setPanelHeight(int height) = 0;
};
