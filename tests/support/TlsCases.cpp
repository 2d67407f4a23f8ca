#include "TlsCases.h"

const std::vector<TlsCase> &tlsCases()
{
    static const std::vector<TlsCase> cases{
        {"Valid", "", "", true},
        {"Expired", "expired", "", false},
        {"NotYetValid", "not-yet-valid", "", false},
        {"WrongHost", "wrong-host", "", false},
        {"SelfSigned", "self-signed", "", false},
        {"ClientAuthOnly", "client-only", "", false},
        {"Tls10", "", "1.0", false},
        {"Tls11", "", "1.1", false},
    };
    return cases;
}

const TestCertificates &tlsCaseCertificates()
{
    static const TestCertificates certificates = TestCertificates::makeWithFaults(QStringLiteral("tlscases"));
    return certificates;
}

TestServer::Tls TlsCase::tls() const
{
    const TestCertificates &certificates = tlsCaseCertificates();
    const QString faultName = QString::fromLatin1(fault);
    return {faultName.isEmpty() ? certificates.serverCert : certificates.faultyCert(faultName), certificates.serverKey,
            QString::fromLatin1(oldVersion)};
}

TlsCaseServer::TlsCaseServer(const TlsCase &tlsCase, const QJsonObject &config) : m_server(config, tlsCase.tls())
{
}
