#pragma once

#include <QRect>
#include <QSize>

// The main window as the geometry rules see it. All sizes are device pixels, outer sizes include
// the frame and title bar.
class GeometryWindow
{
public:
    virtual ~GeometryWindow() = default;

    virtual QSize outerSize() const = 0;
    virtual bool isMaximized() const = 0;
    // Each passes through the minimum-size constraint first; a change of size makes the window
    // raise its resize notification (which may run before the call returns).
    virtual void setWidth(int outerWidth) = 0;
    virtual void setHeight(int outerHeight) = 0;
    // Takes effect when the window is first shown; the sizes set before and after stay the size it
    // restores to.
    virtual void setMaximized() = 0;
    // The primary screen less the panels (left, top, right, bottom).
    virtual QRect workArea() const = 0;
    virtual int screenWidth() const = 0;
};
