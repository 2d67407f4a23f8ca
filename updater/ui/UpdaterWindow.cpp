#include "ui/UpdaterWindow.h"

#include "Rendezvous.h"
#include "ui/X11WindowHints.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {
QFont formFont(int characterHeight)
{
    QFont font;
    // Tahoma where it is installed, else the closest common sans-serif: the condensed cut is near
    // Tahoma's widths, so the texts fit the layout.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(characterHeight);
    return font;
}

QMargins scaled(const QMargins &devicePixels, qreal ratio)
{
    return QMargins(qRound(devicePixels.left() / ratio), qRound(devicePixels.top() / ratio),
                    qRound(devicePixels.right() / ratio), qRound(devicePixels.bottom() / ratio));
}
} // namespace

UpdaterWindow::UpdaterWindow(Scheduler &scheduler)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_fadeInTimer(scheduler, 5, [this] { onFadeInStep(); })
{
    setObjectName(QStringLiteral("offerWindow"));
    setWindowTitle(Rendezvous::updaterWindowTitle);
    setFont(formFont(11));
    setFixedSize(383, 271);

    m_offerLabel = new QLabel(QStringLiteral("Доступно обновление!"), this);
    m_offerLabel->setObjectName(QStringLiteral("offerLabel"));
    m_offerLabel->setFont(formFont(19));
    m_offerLabel->setGeometry(92, 24, 198, 23);
    // A wider substitute font must not cut the heading off.
    m_offerLabel->resize(m_offerLabel->size().expandedTo(m_offerLabel->sizeHint()));

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFont(formFont(13));
    m_statusLabel->move(24, 88);
    setStatusText(QStringLiteral("Новая версия ZAV LAUNCHER доступна для скачивания!"));

    m_installButton = new QPushButton(QStringLiteral("Скачать и обновить"), this);
    m_installButton->setObjectName(QStringLiteral("installButton"));
    m_installButton->setGeometry(122, 136, 138, 25);
    connect(m_installButton, &QPushButton::clicked, this, [this] {
        if (m_events)
            m_events->onInstallClicked();
    });

    // Shown once the package download starts.
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("downloadProgress"));
    m_progressBar->setGeometry(24, 176, 335, 20);
    m_progressBar->setTextVisible(true);
    m_progressBar->hide();

    setWindowOpacity(0.0);
    // The native window exists from now on, unmapped, with its title and process id set, so the
    // launcher can find it and ask it to quit before it is ever seen.
    X11WindowHints::skipTaskbar(winId());
    placeAtWorkAreaCorner();
}

UpdaterWindow::~UpdaterWindow()
{
    // Nothing is reported while the window goes; a box without a parent goes with it.
    m_events = nullptr;
    delete m_failureBox;
}

QString UpdaterWindow::stepText(Step step)
{
    switch (step) {
    case Step::Downloading:
        return QStringLiteral("Скачивание...");
    case Step::Installing:
        return QStringLiteral("Установка...");
    case Step::Launching:
        return QStringLiteral("Запуск...");
    case Step::RollingBack:
        return QStringLiteral("Возврат прежней версии...");
    }
    return QString();
}

void UpdaterWindow::showOffer()
{
    show(); // mapped at opacity 0; the loop then fades it in
    m_fadeInTimer.setEnabled(true);
}

void UpdaterWindow::showStep(Step step)
{
    setStatusText(stepText(step));
}

void UpdaterWindow::showRefusal(const QString &text)
{
    setStatusText(text);
}

void UpdaterWindow::onFadeInStep()
{
    if (m_alphaBlendValue >= 250) {
        m_fadeInTimer.setEnabled(false);
        m_checkPlacement = false;
        return;
    }
    m_alphaBlendValue += 4;
    setWindowOpacity(m_alphaBlendValue / 255.0);
}

void UpdaterWindow::setStatusText(const QString &text)
{
    m_statusLabel->setText(text);
    m_statusLabel->adjustSize(); // sized to its text, left edge fixed
}

void UpdaterWindow::setButtonEnabled(bool enabled)
{
    m_installButton->setEnabled(enabled);
}

void UpdaterWindow::setProgress(qint64 received, qint64 total)
{
    constexpr double megabyte = 1024.0 * 1024.0;
    if (total > 0) {
        // In kilobytes: a package over 2 GB would not fit the bar's int range in bytes.
        m_progressBar->setRange(0, int(total / 1024));
        m_progressBar->setValue(int(qMin(received, total) / 1024));
        m_progressBar->setFormat(QStringLiteral("%1 / %2 MB").arg(received / megabyte, 0, 'f', 1).arg(total / megabyte, 0, 'f', 1));
    } else {
        m_progressBar->setRange(0, 0); // the size is not known: a busy bar
        m_progressBar->setFormat(QStringLiteral("%1 MB").arg(received / megabyte, 0, 'f', 1));
    }
    m_progressBar->show();
}

void UpdaterWindow::showFailureMessage()
{
    // Shown without a nested loop, so the driver's loop goes on while the user reads it; modal for
    // the whole application all the same, like the programs' other boxes: until it is closed the
    // offer window takes no input, its close button included. A quit request still ends the program.
    // A hidden parent would keep the box from showing on its own.
    auto *box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                                QStringLiteral("При обновлении программы произошла ошибка :("), QMessageBox::Ok,
                                isVisible() ? this : nullptr);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QDialog::finished, this, [this, box] {
        box->deleteLater();
        if (m_events)
            m_events->onFailureMessageClosed();
    });
    m_failureBox = box;
    box->show();
}

void UpdaterWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_events)
        m_events->onWindowClosed();
}

void UpdaterWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A window manager that did not tell the frame size in advance: correct the corner once the frame
    // is known, while the window is still fading in.
    if (!m_checkPlacement || !isVisible() || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    m_checkPlacement = false;
    const QPoint target = clientPosition(frame);
    if (windowHandle()->position() != target)
        windowHandle()->setPosition(target);
}

void UpdaterWindow::placeAtWorkAreaCorner()
{
    // The frame the window manager will draw, asked for before mapping so the window never shows
    // in the wrong place.
    const std::optional<QMargins> frame = X11WindowHints::requestFrameExtents(winId(), 500);
    const QPoint target = clientPosition(scaled(frame.value_or(QMargins()), devicePixelRatioF()));
    // The client area's position: the window manager keeps it and draws the frame around it. Top
    // first, then left.
    windowHandle()->setY(target.y());
    windowHandle()->setX(target.x());
    m_checkPlacement = !frame.has_value();
}

QPoint UpdaterWindow::clientPosition(const QMargins &frame) const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The outer bottom right corner of the frame on the work area's bottom right corner.
    return QPoint(area.x() + area.width() - frame.right() - width(),
                  area.y() + area.height() - frame.bottom() - height());
}
