/*
 * Builds a modal-ready list with one row per certificate, in the order given, and tells the caller
 * the row picked rather than a certificate. The caller shows it, waits for the dialog to finish
 * and then reads chosenRow(), so it must keep its own list in the same order.
 */
#include "certificate/ClientCertificateDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

const QString ClientCertificateDialog::title = QStringLiteral("Выбор сертификата");

ClientCertificateDialog::ClientCertificateDialog(const QString &host, const QList<CertificateSummary> &certificates,
                                                 QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this))
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(
        QStringLiteral("Сервер %1 запрашивает сертификат для входа. Выберите сертификат:").arg(host), this);
    // Plain text keeps a host that looks like markup from being rendered as such.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    // Measured in pixels with the list's own font: a widest line of 300 gives a minimum width of
    // 460, 600 gives 648, and 1000 gives 900.
    int widest = 0;
    for (const CertificateSummary &certificate : certificates) {
        m_list->addItem(certificate.line());
        widest = qMax(widest, m_list->fontMetrics().horizontalAdvance(certificate.line()));
    }
    m_list->setCurrentRow(0);
    // Each line whole where the screen allows: the expiry at its end is what tells two apart.
    m_list->setMinimumWidth(qBound(460, widest + 48, 900));
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    m_list->setFocus();
}

int ClientCertificateDialog::chosenRow() const
{
    // A row is current from the start, so the result must be checked first: after a cancel
    // currentRow() would still name a certificate.
    return result() == QDialog::Accepted ? m_list->currentRow() : -1;
}
