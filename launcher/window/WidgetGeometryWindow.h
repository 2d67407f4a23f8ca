#pragma once

#include "window/FrameWatcher.h"
#include "window/GeometryWindow.h"

#include <QObject>
#include <QSize>

class QWidget;

// GeometryWindow over a top-level QWidget. Converts between Qt's logical pixels and device pixels,
// and between outer (frame) and client sizes once the window manager has put its frame on.
// Gives the window its designed client size and the minimum outer size, both at 96 dpi, which Qt
// scales with the display.
class WidgetGeometryWindow : public QObject, public GeometryWindow
{
public:
    static constexpr QSize designedClientSize{814, 611};
    static constexpr QSize minimumOuterSize{600, 600};

    explicit WidgetGeometryWindow(QWidget &window);

    QSize outerSize() const override;
    bool isMaximized() const override;
    void setWidth(int outerWidth) override;
    void setHeight(int outerHeight) override;
    void setMaximized() override;
    QRect workArea() const override;
    int screenWidth() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal ratio() const;
    QSize frameExtra() const; // logical pixels the frame adds to the client size
    void resizeOuter(QSize outerDevice);
    void applyMinimum();
    void frameChanged();

    QWidget &m_window;
    // The last outer size set and the frame it was converted with. The window manager puts its
    // frame on after the window is shown, sometimes a side at a time: each time the frame changes
    // the size is set again, or the frame would come on top of it and the window would grow by
    // the frame on every run.
    QSize m_requestedOuter;
    QSize m_extraUsed;
    FrameWatcher m_frameWatcher;
    bool m_restoring = false; // left the maximized state; the window manager still moves it
};
