#include "window/FrameWatcher.h"

#include "desktop/XcbAtom.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMoveEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

FrameWatcher::FrameWatcher(QWidget &window, std::function<void()> frameChanged)
    : m_window(window), m_frameChanged(std::move(frameChanged)), m_lastExtra(frameExtra())
{
    m_window.installEventFilter(this);
    watchNativeWindow();
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (x11->connection()) {
            m_frameExtentsAtom = XcbAtom::intern(x11->connection(), "_NET_FRAME_EXTENTS");
            if (m_frameExtentsAtom != XCB_ATOM_NONE)
                qGuiApp->installNativeEventFilter(this); // taken out again by the filter's destructor
        }
    }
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

void FrameWatcher::followFrame()
{
    // A hidden window has lost its frame with the window manager letting it go; that is no change
    // to follow.
    if (m_window.isVisible() && frameExtra() != m_lastExtra) {
        m_lastExtra = frameExtra();
        m_frameChanged();
    }
}

void FrameWatcher::takeInNewExtents()
{
    // The widget measures its frame again only when its native window moves or is resized, and the
    // window manager may publish the frame after the last of those: tell the widget that its window
    // is where it is, which makes it measure the frame and changes nothing else.
    if (QWindow *handle = m_window.windowHandle()) {
        QMoveEvent here(handle->position(), handle->position());
        QCoreApplication::sendEvent(handle, &here);
    }
    followFrame();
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
        followFrame();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool FrameWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    // The id without creating a native window: a window that has none gets no events either.
    if (property->atom != m_frameExtentsAtom || property->window != m_window.internalWinId())
        return false;
    // Qt takes the new extents in only after the filters have seen the event, and raises no event
    // of its own for them: look once it has.
    QMetaObject::invokeMethod(this, [this] { takeInNewExtents(); }, Qt::QueuedConnection);
    return false;
}
