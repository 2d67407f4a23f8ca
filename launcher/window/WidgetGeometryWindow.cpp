#include "window/WidgetGeometryWindow.h"

#include <QGuiApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
int toDevice(int logical, qreal ratio)
{
    return static_cast<int>(std::lround(logical * ratio));
}

int toLogical(int device, qreal ratio)
{
    return static_cast<int>(std::lround(device / ratio));
}
} // namespace

WidgetGeometryWindow::WidgetGeometryWindow(QWidget &window)
    : QObject(&window), m_window(window), m_frameWatcher(window, [this] { frameChanged(); })
{
    m_window.installEventFilter(this);
    m_window.resize(designedClientSize);
    applyMinimum();
}

qreal WidgetGeometryWindow::ratio() const
{
    return m_window.devicePixelRatioF();
}

QSize WidgetGeometryWindow::frameExtra() const
{
    return m_frameWatcher.frameExtra();
}

QSize WidgetGeometryWindow::outerSize() const
{
    const QSize logical = m_window.frameGeometry().size();
    return QSize(toDevice(logical.width(), ratio()), toDevice(logical.height(), ratio()));
}

bool WidgetGeometryWindow::isMaximized() const
{
    return m_window.isMaximized();
}

void WidgetGeometryWindow::setWidth(int outerWidth)
{
    resizeOuter(QSize(outerWidth, outerSize().height()));
}

void WidgetGeometryWindow::setHeight(int outerHeight)
{
    resizeOuter(QSize(outerSize().width(), outerHeight));
}

void WidgetGeometryWindow::resizeOuter(QSize outerDevice)
{
    const qreal r = ratio();
    QSize logical(toLogical(outerDevice.width(), r), toLogical(outerDevice.height(), r));
    m_requestedOuter = logical.expandedTo(minimumOuterSize);
    // Any resize ends Qt's maximized state. Shown, the window manager holds a maximized window's
    // size and the frame change of its restore applies the size asked for; before the first show
    // the size only becomes the one it restores to.
    const bool maximized = m_window.isMaximized();
    if ((maximized || m_restoring) && m_window.isVisible())
        return;
    m_extraUsed = frameExtra();
    m_window.resize(m_requestedOuter - m_extraUsed);
    if (maximized)
        setMaximized();
}

void WidgetGeometryWindow::setMaximized()
{
    m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
}

QRect WidgetGeometryWindow::workArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    const qreal r = screen->devicePixelRatio();
    return QRect(toDevice(area.x(), r), toDevice(area.y(), r), toDevice(area.width(), r), toDevice(area.height(), r));
}

int WidgetGeometryWindow::screenWidth() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? toDevice(screen->geometry().width(), screen->devicePixelRatio()) : 0;
}

void WidgetGeometryWindow::applyMinimum()
{
    m_window.setMinimumSize((minimumOuterSize - frameExtra()).expandedTo(QSize(1, 1)));
}

bool WidgetGeometryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A restore moves the window and changes its frame. Until Qt has seen the move, a resize would
    // carry the maximized window's place and put the window back there; once it has, the size asked
    // for is set (and set again when Qt sees the restored frame).
    if (event->type() == QEvent::WindowStateChange && m_window.isVisible() && !m_window.isMaximized() &&
        (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMaximized)) {
        m_restoring = true;
    } else if (event->type() == QEvent::Move && m_restoring) {
        m_restoring = false;
        if (m_requestedOuter.isValid()) {
            m_extraUsed = frameExtra();
            m_window.resize(m_requestedOuter - m_extraUsed);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WidgetGeometryWindow::frameChanged()
{
    if (frameExtra() == m_extraUsed)
        return;
    m_extraUsed = frameExtra();
    m_restoring = false;
    applyMinimum();
    if (m_requestedOuter.isValid() && !m_window.isMaximized())
        m_window.resize(m_requestedOuter - m_extraUsed);
}
