/*
 * Answers the engine's requests for a client certificate. Each request is summarised, then put to
 * the rule with the host and the number of certificates offered; the rule has it answered at once,
 * with none or the first, or leaves it to the user. In that last case the dialog's end gives the
 * answer, after answer() itself has returned.
 */
#include "certificate/ClientCertificateFeature.h"

#include "certificate/CertificateSummary.h"
#include "certificate/ClientCertificateDialog.h"
#include "log/LogCategories.h"

#include <QPointer>
#include <QSslCertificate>
#include <QWebEngineClientCertificateSelection>
#include <QWebEnginePage>
#include <QWebEngineView>

ClientCertificateFeature::ClientCertificateFeature(const ClientCertificateRule &rule) : m_rule(rule) {}

void ClientCertificateFeature::attach(QWebEnginePage &page, QWebEngineView &view)
{
    // The view may be gone when a request comes; the guarded pointer then yields null and the
    // dialog opens without a parent.
    QPointer<QWebEngineView> shownIn(&view);
    connect(&page, &QWebEnginePage::selectClientCertificate, this,
            [this, shownIn](QWebEngineClientCertificateSelection selection) { answer(selection, shownIn.data()); });
}

void ClientCertificateFeature::answer(QWebEngineClientCertificateSelection selection, QWidget *view)
{
    const QString host = selection.host().host();
    const QList<QSslCertificate> offered = selection.certificates();
    // Built in the order of the offered list, so one row number indexes both.
    QList<CertificateSummary> summaries;
    for (const QSslCertificate &certificate : offered)
        summaries << CertificateSummary::of(certificate);
    qCInfo(logCertificate).noquote() << "the server" << host << "asks for a client certificate;" << offered.size()
                                     << "offered";

    switch (m_rule.decide(host, int(offered.size()))) {
    case ClientCertificateRule::Answer::SendNone:
        qCInfo(logCertificate).noquote() << "no certificate to offer: none sent to" << host;
        selection.selectNone();
        return;
    case ClientCertificateRule::Answer::SendTheOneOffered:
        qCInfo(logCertificate).noquote() << "the policy lists" << host << "- sent without asking:"
                                         << summaries.first().subject;
        // Both first() calls need a non-empty list, so the rule may give this answer only when a
        // certificate is offered.
        selection.select(offered.first());
        return;
    case ClientCertificateRule::Answer::AskUser:
        break;
    }

    // A hidden parent would keep the dialog from showing on its own.
    QWidget *parent = view && view->window()->isVisible() ? view->window() : nullptr;
    auto *dialog = new ClientCertificateDialog(host, summaries, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The selection is answered once, whenever the dialog ends; the page waits for it meanwhile.
    connect(dialog, &QDialog::finished, this, [dialog, selection, offered, summaries, host]() mutable {
        // The handler holds copies of the selection and both lists, since the locals of answer()
        // are gone by now. A cancel gives -1, which fails the range check and sends none.
        const int row = dialog->chosenRow();
        if (row >= 0 && row < offered.size()) {
            qCInfo(logCertificate).noquote() << "the user chose for" << host << ":" << summaries.at(row).subject;
            selection.select(offered.at(row));
        } else {
            qCInfo(logCertificate).noquote() << "the user chose no certificate: none sent to" << host;
            selection.selectNone();
        }
    });
    // open() returns at once, so the engine's signal is not held up while the user decides.
    dialog->open();
}
