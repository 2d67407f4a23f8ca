#include "ExtraCaTrust.h"

#include "CaBundle.h"

#include <QSslConfiguration>

ExtraCaTrust::ExtraCaTrust(QList<QSslCertificate> authorities)
    : m_authorities(std::move(authorities))
{
}

ExtraCaTrust ExtraCaTrust::fromEnvironment(const QProcessEnvironment &env)
{
    const QString file = CaBundle::path(env);
    if (file.isEmpty())
        return ExtraCaTrust({});
    QString error;
    return ExtraCaTrust(QSslCertificate::fromData(CaBundle::readPem(file, &error), QSsl::Pem));
}

bool ExtraCaTrust::accepts(const QList<QSslCertificate> &chain, const QString &host) const
{
    if (m_authorities.isEmpty() || chain.isEmpty() || host.isEmpty())
        return false;
    // QSslCertificate::verify() trusts the default configuration's authorities; for this check they
    // are the bundle's only, then the previous configuration comes back. Nothing else in the
    // launcher uses Qt's TLS, and this runs on the main thread.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration bundleOnly = saved;
    bundleOnly.setCaCertificates(m_authorities);
    QSslConfiguration::setDefaultConfiguration(bundleOnly);
    const QList<QSslError> errors = QSslCertificate::verify(chain, host);
    QSslConfiguration::setDefaultConfiguration(saved);
    return errors.isEmpty();
}

ExtraCaTrust::Check ExtraCaTrust::check() const
{
    return [trust = *this](const QList<QSslCertificate> &chain, const QString &host) {
        return trust.accepts(chain, host);
    };
}
