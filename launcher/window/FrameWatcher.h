#pragma once

#include <QObject>
#include <QSize>

#include <functional>

class QWidget;

// Tells when the window manager's frame around a top-level widget changes size. The frame comes
// after the window is mapped, and when the window keeps its position no move or resize reaches
// the widget, so the first expose of its native window is watched as well. Lives no longer than
// the widget.
class FrameWatcher : public QObject
{
public:
    FrameWatcher(QWidget &window, std::function<void()> frameChanged);

    // Logical pixels the frame adds to the client size.
    QSize frameExtra() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchNativeWindow();

    QWidget &m_window;
    std::function<void()> m_frameChanged;
    QSize m_lastExtra;
};
