/*
 * Lists the TLS servers a client is tested against and starts one for a chosen row. TlsCase::tls()
 * turns a row into server settings, with files from one set of certificates shared by the whole
 * process, and TlsCaseServer starts a TestServer with them. Its check runs curl with verification
 * off and compares the server's request count before and after.
 */
#include "TlsCases.h"

#include <QProcess>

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
    // The static is built on the first call, so the script runs once however many cases follow.
    static const TestCertificates certificates = TestCertificates::makeWithFaults(QStringLiteral("tlscases"));
    return certificates;
}

TestServer::Tls TlsCase::tls() const
{
    const TestCertificates &certificates = tlsCaseCertificates();
    const QString faultName = QString::fromLatin1(fault);
    // The key is the same for each certificate. "Expired" takes tlscases-expired.pem; "Tls10" has
    // no fault and keeps the valid certificate, so only the version can be the ground for refusing
    // it.
    return {faultName.isEmpty() ? certificates.serverCert : certificates.faultyCert(faultName), certificates.serverKey,
            QString::fromLatin1(oldVersion)};
}

TlsCaseServer::TlsCaseServer(const TlsCase &tlsCase, const QJsonObject &config) : m_server(config, tlsCase.tls())
{
}

::testing::AssertionResult TlsCaseServer::answersAClientThatChecksNothing(const QString &path) const
{
    // Counted by path: a browser under test may still be asking the sound server for its own pages.
    const auto requestsFor = [&] { return int(m_server.requestedPaths().count(path)); };
    const int before = requestsFor();
    QProcess curl;
    // Keeps error text out of stdout, where only the status code is expected.
    curl.setProcessChannelMode(QProcess::SeparateChannels);
    // Security level 0: OpenSSL 3 offers TLS 1.0 and 1.1 and their SHA-1 signatures only then.
    curl.start(QStringLiteral("curl"),
               {"--silent", "--show-error", "--insecure", "--tlsv1.0", "--ciphers", "DEFAULT:@SECLEVEL=0",
                "--noproxy", "*", "--max-time", "30", "--output", "/dev/null", "--write-out", "%{http_code}",
                url(path)});
    if (!curl.waitForFinished(60000)) {
        curl.kill();
        curl.waitForFinished();
        return ::testing::AssertionFailure() << "curl did not finish: " << curl.errorString().toStdString();
    }
    const QByteArray status = curl.readAllStandardOutput().trimmed();
    // curl writes 000 when no HTTP response came; any other status, even 404, counts as an answer.
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0 || status == "000") {
        return ::testing::AssertionFailure() << "curl got no answer (exit " << curl.exitCode() << ", status "
                                             << status.toStdString() << "): "
                                             << curl.readAllStandardError().trimmed().toStdString();
    }
    if (requestsFor() != before + 1) {
        return ::testing::AssertionFailure() << "curl got HTTP " << status.toStdString() << " but the server counted "
                                             << requestsFor() - before << " requests for " << path.toStdString();
    }
    return ::testing::AssertionSuccess() << "HTTP " << status.toStdString();
}
