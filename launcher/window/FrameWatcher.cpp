#include "FrameWatcher.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

FrameWatcher::FrameWatcher(QWidget &window, std::function<void()> frameChanged)
    : m_window(window), m_frameChanged(std::move(frameChanged)), m_lastExtra(frameExtra())
{
    m_window.installEventFilter(this);
    watchNativeWindow();
}

QSize FrameWatcher::frameExtra() const
{
    // While the window manager puts its frame on, Qt can measure the frame against a frame window
    // that is not sized yet, and a frame smaller than its window is never real.
    return (m_window.frameGeometry().size() - m_window.geometry().size()).expandedTo(QSize(0, 0));
}

void FrameWatcher::watchNativeWindow()
{
    if (QWindow *handle = m_window.windowHandle())
        handle->installEventFilter(this); // a repeated install changes nothing
}

bool FrameWatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WinIdChange:
    case QEvent::Show:
        watchNativeWindow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
        // A hidden window has lost its frame with the window manager letting it go; that is no
        // change to follow.
        if (m_window.isVisible() && frameExtra() != m_lastExtra) {
            m_lastExtra = frameExtra();
            m_frameChanged();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
