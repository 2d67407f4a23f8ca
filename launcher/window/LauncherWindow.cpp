#include "window/LauncherWindow.h"

#include "window/LauncherController.h"
#include "LauncherTexts.h"
#include "startup/LauncherTheme.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <private/qhighdpiscaling_p.h>

LauncherWindow::LauncherWindow(QWidget *parent)
    : QWidget(parent), m_frameWatcher(*this, [this] { centreOnceFramed(); })
{
    setWindowTitle(LauncherTexts::initializingCaption);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, LauncherTheme::windowColour);
    setPalette(palette);
    // The designed client size and the minimum outer size come with WidgetGeometryWindow.

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("browserPanel"));
    m_panel->setAutoFillBackground(true);
    m_panel->setPalette(palette);
    alignPanel();
}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::showErrorReport(const QString &text)
{
    MessageBox::show(QMessageBox::Critical, text + QLatin1Char('.'), this);
}

void LauncherWindow::showMessage(const QString &text)
{
    MessageBox::show(QMessageBox::NoIcon, text, this);
}

void LauncherWindow::alignPanel()
{
    if (m_panel)
        m_panel->setGeometry(rect());
}

void LauncherWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show is the window coming back from the window manager, not being shown.
    if (event->spontaneous())
        return;
    // A window shown maximized is placed when it is first restored: the window manager places a
    // maximized window, and a move would end its maximized state (Qt's at once, the window
    // manager's too).
    if (!m_shownBefore && !isMaximized()) {
        m_placed = true;
        centreOnScreen();
        // The window manager adds its frame after the window is mapped: centre again once it is
        // known, or the title bar could end up above the screen.
        m_centreWhenFramed = frameGeometry() == geometry();
    }
    m_shownBefore = true;
    if (m_controller)
        m_controller->onShown();
}

void LauncherWindow::centreOnScreen()
{
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        const QRect workArea = screen->availableGeometry();
        const QSize outer = frameGeometry().size();
        // A window larger than the screen keeps its title bar and left edge on the work area.
        const QPoint framePlace(qMax(workArea.x(), area.x() + (area.width() - outer.width()) / 2),
                                qMax(workArea.y(), area.y() + (area.height() - outer.height()) / 2));
        const QPoint clientPlace = framePlace + (geometry().topLeft() - frameGeometry().topLeft());
        QWindow *native = windowHandle();
        // Qt asks for no place that it believes its native window has already, and on X11 that
        // belief can be stale: after the window manager's restore Qt reads the window's place back
        // from the X server, which may answer before the window manager has moved the frame.
        const bool nativeHeldPlace = native && native->position() == clientPlace;
        move(framePlace);
        if (!isVisible() || !native)
            return;
        // The widget, too, may believe it is there already, and then tells its native window nothing.
        native->setPosition(clientPlace);
        // The platform window sends every request it is given.
        if (nativeHeldPlace && native->handle() && qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            native->handle()->setGeometry(QHighDpi::toNativeWindowGeometry(QRect(clientPlace, native->size()), native));
    }
}

void LauncherWindow::centreOnceFramed()
{
    if (m_centreWhenFramed && isVisible() && frameGeometry() != geometry()) {
        m_centreWhenFramed = false;
        centreOnScreen();
    }
}

bool LauncherWindow::hiddenSinceShown() const
{
    // Once hidden, the window manager takes its frame off and gives the window back its normal
    // size: that is not a size of the window anyone saw, so the rules never hear of it.
    return m_shownBefore && !isVisible();
}

void LauncherWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_placed || !m_shownBefore || !isVisible() ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    // Restored for the first time. Qt still measures the window with the maximized frame, so centre
    // once the restored frame is known.
    m_placed = true;
    m_centreWhenFramed = true;
}

void LauncherWindow::closeEvent(QCloseEvent *event)
{
    if (m_controller && !m_controller->onCloseRequested()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_closed)
        m_closed();
}

void LauncherWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    alignPanel();
    if (!m_controller || hiddenSinceShown())
        return;
    m_controller->onResized();
}

void LauncherWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_controller && !hiddenSinceShown())
        m_controller->onMoved();
}

void LauncherWindow::comeForward()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}
