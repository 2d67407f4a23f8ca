#pragma once

#include "certificate/CertificateSummary.h"

#include <QDialog>
#include <QList>

class QListWidget;

// The small dialog that asks which client certificate a server gets, naming the server's host and
// listing the certificates (whom each names, who issued it, until when). Cancel sends none.
class ClientCertificateDialog : public QDialog
{
public:
    static const QString title;

    ClientCertificateDialog(const QString &host, const QList<CertificateSummary> &certificates, QWidget *parent);

    // The row chosen when the dialog was accepted; -1 when none is.
    int chosenRow() const;

private:
    QListWidget *m_list;
};
