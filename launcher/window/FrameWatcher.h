#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <functional>

class QWidget;

// Tells when the window manager's frame around a top-level widget changes size. The frame comes
// after the window is mapped, and when the window keeps its position no move or resize reaches
// the widget, so the first expose of its native window is watched as well. On X11 the window
// manager may also publish new frame extents after the last move or resize it caused (openbox
// does so when a window leaves the maximized state), so the extents property is watched too.
// Lives no longer than the widget.
class FrameWatcher : public QObject, public QAbstractNativeEventFilter
{
public:
    FrameWatcher(QWidget &window, std::function<void()> frameChanged);

    // Logical pixels the frame adds to the client size.
    QSize frameExtra() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchNativeWindow();
    void followFrame();
    void takeInNewExtents();

    QWidget &m_window;
    std::function<void()> m_frameChanged;
    QSize m_lastExtra;
    std::uint32_t m_frameExtentsAtom = 0; // none off X11
};
