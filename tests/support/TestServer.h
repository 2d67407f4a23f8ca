#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class QProcess;

// test_server.py on 127.0.0.1 (or another loopback address) with the routes given, plain HTTP or HTTPS
// with a certificate made by make_test_ca.sh. Stopped when destroyed.
class TestServer
{
public:
    struct Tls
    {
        QString certFile;
        QString keyFile;
        QString oldVersion; // "1.0" or "1.1": only that version, refused by every client of ours
        // Asks each client for a certificate from this authority; requests() then carries
        // "client_subject": the common name of the certificate sent, "" when none was.
        QString clientCaFile;
    };

    // host: another loopback address (127.0.0.2, ...) stands for another host; port 0 takes a free one.
    explicit TestServer(const QJsonObject &config, const Tls &tls = {}, const QString &host = QStringLiteral("127.0.0.1"),
                        int port = 0);
    ~TestServer();

    bool isRunning() const { return m_port != 0; }
    int port() const { return m_port; }
    // "http(s)://HOST:PORT" + path
    QString url(const QString &path = {}) const;
    // One object per request received: {"method", "path", "headers": {lower-case name: value}}, and for
    // a POST "body", the text it sent.
    QList<QJsonObject> requests() const;
    QStringList requestedPaths() const;

private:
    QString m_dir;
    QString m_scheme;
    QString m_host;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

struct TestCertificates;

// A page of text/html in UTF-8.
QJsonObject htmlPage(const QString &body);

// A portal over TLS as the launcher meets one: its base answers the server probes with a body long
// enough to be taken, "/viewer2/login_v/index.php" answers loginPage, and every other path otherStatus.
std::unique_ptr<TestServer> startPortal(const TestCertificates &certificates, const QJsonObject &loginPage,
                                        int otherStatus = 404);

// A new certificate authority and a server certificate for 127.0.0.1, localhost, 127.0.0.2 to
// 127.0.0.9 and zav.test, in a folder of this test process's own.
struct TestCertificates
{
    QString caFile;
    QString serverCert;
    QString serverKey;

    static TestCertificates make(const QString &name = QStringLiteral("test"));

    // Besides the above, certificates for the same key that no client may accept (see make_test_ca.sh):
    // "<folder>/<name>-<fault>.pem" for expired, not-yet-valid, wrong-host, client-only, self-signed.
    static TestCertificates makeWithFaults(const QString &name = QStringLiteral("test"));
    QString faultyCert(const QString &fault) const;
};
