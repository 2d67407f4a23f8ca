/*
 * Sizes a widget window by its outer size, frame included, in device pixels, while Qt resizes the
 * client area in logical pixels. Width and height requests meet in resizeOuter(), which converts,
 * applies the minimum and subtracts the frame. The frame's extent can change after a request, so
 * an event filter compares it on moves and resizes and, when it differs from the one last used,
 * redoes the minimum and the requested size.
 */
#include "WidgetGeometryWindow.h"

#include <QEvent>
#include <QGuiApplication>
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

WidgetGeometryWindow::WidgetGeometryWindow(QWidget &window) : QObject(&window), m_window(window)
{
    m_window.resize(designedClientSize);
    applyMinimum();
    m_window.installEventFilter(this);
}

qreal WidgetGeometryWindow::ratio() const
{
    return m_window.devicePixelRatioF();
}

QSize WidgetGeometryWindow::frameExtra() const
{
    return m_window.frameGeometry().size() - m_window.geometry().size();
}

QSize WidgetGeometryWindow::outerSize() const
{
    const QSize logical = m_window.frameGeometry().size();
    return QSize(toDevice(logical.width(), ratio()), toDevice(logical.height(), ratio()));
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
    // The minimum is in logical pixels, so it applies after the conversion. At ratio 1.5 a width
    // of 1200 becomes 800, and a frame adding 10 leaves 790 for the client, provided the minimum
    // is smaller.
    m_requestedOuter = logical.expandedTo(minimumOuterSize);
    m_extraUsed = frameExtra();
    m_window.resize(m_requestedOuter - m_extraUsed);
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
    // At least 1 by 1, even where the frame alone exceeds the minimum.
    m_window.setMinimumSize((minimumOuterSize - frameExtra()).expandedTo(QSize(1, 1)));
}

bool WidgetGeometryWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        frameExtra() != m_extraUsed) {
        // Stored before resizing, so that the resize event caused below finds the same extent and
        // does not start over.
        m_extraUsed = frameExtra();
        applyMinimum();
        if (m_requestedOuter.isValid() && !m_window.isMaximized())
            m_window.resize(m_requestedOuter - m_extraUsed);
    }
    return QObject::eventFilter(watched, event);
}
