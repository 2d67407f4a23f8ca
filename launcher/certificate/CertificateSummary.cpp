/*
 * Reduces a certificate to its subject, issuer and expiry, and turns those into one line of
 * Russian text.
 */
#include "certificate/CertificateSummary.h"

#include <QSslCertificate>
#include <QStringList>

namespace {
QString nameOf(const QStringList &commonNames, const QString &wholeName)
{
    // A name can hold several common names: "A" and "B" become "A, B".
    const QString commonName = commonNames.join(QStringLiteral(", "));
    return commonName.isEmpty() ? wholeName : commonName;
}
} // namespace

CertificateSummary CertificateSummary::of(const QSslCertificate &certificate)
{
    return CertificateSummary{
        nameOf(certificate.subjectInfo(QSslCertificate::CommonName), certificate.subjectDisplayName()),
        nameOf(certificate.issuerInfo(QSslCertificate::CommonName), certificate.issuerDisplayName()),
        certificate.expiryDate().toUTC()};
}

QString CertificateSummary::line() const
{
    const QString subjectText = subject.isEmpty() ? QStringLiteral("(без имени)") : subject;
    const QString issuerText = issuer.isEmpty() ? QStringLiteral("(неизвестен)") : issuer;
    // The three-argument arg() fills all places in one pass, so a "%3" inside a certificate's name
    // stays as it is.
    return QStringLiteral("%1 — выдан: %2, действителен до %3")
        .arg(subjectText, issuerText, expiry.toString(QStringLiteral("dd.MM.yyyy")));
}
