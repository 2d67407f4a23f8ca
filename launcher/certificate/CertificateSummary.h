#pragma once

#include <QDateTime>
#include <QString>

class QSslCertificate;

// What the user and the log are told of a client certificate: whom it names, who vouches for it and
// until when. Nothing of its key.
struct CertificateSummary
{
    QString subject; // the common name, or the whole subject when it has none
    QString issuer;  // likewise
    QDateTime expiry;

    static CertificateSummary of(const QSslCertificate &certificate);
    // One line for the picker's list, in Russian like the dialog around it.
    QString line() const;
};
