#include "LauncherWindow.h"

#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace {
// Designed at 96 pixels per inch; Qt scales these logical sizes to the display.
constexpr int minimumOuterWidth = 600;
constexpr int minimumOuterHeight = 600;
constexpr int designedClientWidth = 814;
constexpr int designedClientHeight = 611;
const QColor background(42, 43, 52);
} // namespace

LauncherWindow::LauncherWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Initializing browser. Please wait..."));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    resize(designedClientWidth, designedClientHeight);
    applyMinimumOuterSize();

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("CEFWindowParent1"));
    m_panel->setAutoFillBackground(true);
    m_panel->setPalette(palette);
    alignPanel();
}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::showErrorReport(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text + QLatin1Char('.'),
                    QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

QSize LauncherWindow::frameExtra() const
{
    // Known once the window manager has framed the window; none before (or without one).
    const QSize outer = frameGeometry().size();
    const QSize inner = geometry().size();
    return QSize(qMax(0, outer.width() - inner.width()), qMax(0, outer.height() - inner.height()));
}

QSize LauncherWindow::outerSize() const
{
    const qreal ratio = devicePixelRatioF();
    const QSize outer = frameGeometry().size();
    return QSize(qRound(outer.width() * ratio), qRound(outer.height() * ratio));
}

void LauncherWindow::setOuterWidth(int width)
{
    const int logical = qRound(width / devicePixelRatioF());
    resize(qMax(0, logical - frameExtra().width()), height());
}

void LauncherWindow::setOuterHeight(int height)
{
    const int logical = qRound(height / devicePixelRatioF());
    resize(width(), qMax(0, logical - frameExtra().height()));
}

void LauncherWindow::applyMinimumOuterSize()
{
    // Qt limits the client area; the limit is on the whole window.
    const QSize extra = frameExtra();
    setMinimumSize(minimumOuterWidth - extra.width(), minimumOuterHeight - extra.height());
}

void LauncherWindow::alignPanel()
{
    if (m_panel)
        m_panel->setGeometry(rect());
}

void LauncherWindow::setPanelWidth(int width)
{
    if (!m_panel)
        return;
    m_panel->resize(qRound(width / devicePixelRatioF()), m_panel->height());
    alignPanel();
}

void LauncherWindow::setPanelHeight(int height)
{
    if (!m_panel)
        return;
    m_panel->resize(m_panel->width(), qRound(height / devicePixelRatioF()));
    alignPanel();
}

void LauncherWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show is the window coming back from the window manager, not being shown.
    if (event->spontaneous())
        return;
    if (!m_shownBefore) {
        m_shownBefore = true;
        if (const QScreen *screen = this->screen()) {
            const QRect area = screen->geometry();
            const QSize outer = frameGeometry().size();
            move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
        }
    }
    if (m_logic)
        m_logic->FormShow();
}

void LauncherWindow::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    if (m_logic)
        m_logic->FormCloseQuery(canClose);
    if (!canClose) {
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
    applyMinimumOuterSize();
    alignPanel();
    if (!m_logic)
        return;
    m_logic->FormResize();
    m_logic->sizeMove(isMaximized() ? MainWindow::SizeMaximized
                                    : isMinimized() ? MainWindow::SizeMinimized : MainWindow::SizeRestored);
}

void LauncherWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    applyMinimumOuterSize();
    if (m_logic)
        m_logic->windowMoved();
}

void LauncherWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_logic)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized())
        m_logic->ApplicationEvents1Restore();
}
