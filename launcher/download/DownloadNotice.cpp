/*
 * Draws a strip along the bottom edge of the host widget that shows one download message at a
 * time. Each of showProgress(), showDone() and showFailed() sets the text, the bar, the buttons
 * and the stored actions anew, so that nothing of the previous message remains, and ends in
 * showStrip(). The strip places itself by hand, and its event filter on the host moves it along
 * when the host is resized.
 */
#include "download/DownloadNotice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr int stripHeight = 44;

QString quoted(const QString &fileName)
{
    return QStringLiteral("«%1»").arg(fileName);
}
} // namespace

DownloadNotice::DownloadNotice(QWidget *host)
    : QFrame(host), m_host(host)
{
    setObjectName(QStringLiteral("downloadNotice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Light and plain, apart from the page it lies over.
    // The launcher's theme writes light text for its dark window: this strip is light, so its own.
    setStyleSheet(QStringLiteral("#downloadNotice { background: #f4f4f4; border-top: 1px solid #b0b0b0; }"
                                 "#downloadNotice QLabel { color: #202020; }"));

    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText); // a server's file name is text, never markup
    m_bar = new QProgressBar(this);
    m_bar->setFixedWidth(220);
    m_bar->setTextVisible(false);
    m_open = new QPushButton(QStringLiteral("Открыть"), this);
    m_showFolder = new QPushButton(QStringLiteral("Показать в папке"), this);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_bar);
    layout->addWidget(m_open);
    layout->addWidget(m_showFolder);
    layout->addWidget(m_close);

    // The slot reads the stored action at the click, so one connection serves each finished file
    // in turn.
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_openAction)
            m_openAction();
    });
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        if (m_showFolderAction)
            m_showFolderAction();
    });
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);

    // A child not explicitly hidden would appear together with its host, before there is anything
    // to say.
    hide();
    if (host)
        host->installEventFilter(this);
}

QString DownloadNotice::progressText(const QString &fileName, qint64 received, qint64 total)
{
    if (total > 0)
        return QStringLiteral("Загружается %1 — %2 %").arg(quoted(fileName)).arg(received * 100 / total);
    // Without a known total the text gives the amount received, in Russian units whatever the
    // system's locale.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    return QStringLiteral("Загружается %1 — %2")
        .arg(quoted(fileName), russian.formattedDataSize(received, 1, QLocale::DataSizeTraditionalFormat));
}

QString DownloadNotice::doneText(const QString &fileName)
{
    return QStringLiteral("Файл %1 загружен").arg(quoted(fileName));
}

QString DownloadNotice::cutText(const QString &fileName)
{
    return QStringLiteral("Загрузка %1 прервана, файл не сохранён").arg(quoted(fileName));
}

QString DownloadNotice::unsavedText(const QString &fileName)
{
    return QStringLiteral("Не удалось сохранить %1 в папку загрузок").arg(quoted(fileName));
}

void DownloadNotice::showProgress(const QString &fileName, qint64 received, qint64 total)
{
    m_text->setText(progressText(fileName, received, total));
    if (total > 0) {
        // Set each time, as a download of unknown size leaves the range at 0 to 0.
        m_bar->setRange(0, 1000);
        // In thousandths: 1500 of 4000 bytes gives 375. The bound keeps the value in range if more
        // arrives than was announced.
        m_bar->setValue(int(qBound(qint64(0), received * 1000 / total, qint64(1000))));
    } else {
        m_bar->setRange(0, 0); // busy: the size is not known
    }
    m_bar->show();
    m_open->hide();
    m_showFolder->hide();
    m_openAction = nullptr;
    m_showFolderAction = nullptr;
    showStrip();
}

void DownloadNotice::showDone(const QString &fileName, std::function<void()> open, std::function<void()> showFolder)
{
    m_text->setText(doneText(fileName));
    m_bar->hide();
    m_openAction = std::move(open);
    m_showFolderAction = std::move(showFolder);
    m_open->show();
    m_showFolder->show();
    showStrip();
}

void DownloadNotice::showFailed(const QString &text)
{
    m_text->setText(text);
    m_bar->hide();
    m_open->hide();
    m_showFolder->hide();
    m_openAction = nullptr;
    m_showFolderAction = nullptr;
    showStrip();
}

void DownloadNotice::showStrip()
{
    place();
    show();
    // The web view is a sibling under the same host and could otherwise cover the strip.
    raise();
}

void DownloadNotice::place()
{
    // In a host of 1280 by 800 the strip lies at y 756, 1280 wide and 44 high.
    if (m_host)
        setGeometry(0, m_host->height() - stripHeight, m_host->width(), stripHeight);
}

bool DownloadNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    // The resize is only observed; the host still handles it itself.
    return QFrame::eventFilter(watched, event);
}
