/*
 * Runs a scripted web server in a Python child process and talks to it through files in one work
 * folder. The constructor writes the routes to config.json, starts the script and polls for the
 * port file, whose number is what makes isRunning() true; requests() parses the log the script is
 * told to write. The certificate helpers run a shell script on a folder of their own and return
 * the paths expected there, which Tls then hands to a server.
 */
#include "TestServer.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QCoreApplication>



TestServer::TestServer(const QJsonObject &config, const Tls &tls, const QString &host, int port)
    : m_dir(freshWorkFolder(QStringLiteral("server"))), m_scheme(tls.certFile.isEmpty() ? "http" : "https"), m_host(host)
{
    QFile configFile(m_dir + "/config.json");
    if (!configFile.open(QIODevice::WriteOnly))
        return;
    configFile.write(QJsonDocument(config).toJson());
    // Closing flushes the config to disk before the script is started to read it.
    configFile.close();

    QStringList args{QStringLiteral(ZAV_TEST_SUPPORT_DIR "/test_server.py"), "--config", m_dir + "/config.json",
                     "--port-file", m_dir + "/port", "--log", m_dir + "/requests.log",
                     "--host", host, "--port", QString::number(port)};
    if (!tls.certFile.isEmpty())
        args << "--cert" << tls.certFile << "--key" << tls.keyFile;
    if (!tls.oldVersion.isEmpty())
        args << "--tls-version" << tls.oldVersion;
    if (!tls.clientCaFile.isEmpty())
        args << "--client-ca" << tls.clientCaFile;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("python3"), args);
    if (!m_process->waitForStarted(10000))
        return;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        QFile portFile(m_dir + "/port");
        if (portFile.open(QIODevice::ReadOnly)) {
            // A file that exists but is still empty gives 0, so the loop tries again until a
            // number is there.
            m_port = portFile.readAll().trimmed().toInt();
            if (m_port)
                return;
        }
        if (m_process->state() == QProcess::NotRunning)
            return;
        QThread::msleep(20);
    }
}

TestServer::~TestServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    // The folder goes only after the wait above, since the process keeps its log there.
    QDir(m_dir).removeRecursively();
}

QString TestServer::url(const QString &path) const
{
    // The path is filled in last, so a percent escape in it such as %20 is not taken for a place
    // marker.
    return QStringLiteral("%1://%2:%3%4").arg(m_scheme, m_host).arg(m_port).arg(path);
}

QList<QJsonObject> TestServer::requests() const
{
    QList<QJsonObject> result;
    QFile log(m_dir + "/requests.log");
    if (!log.open(QIODevice::ReadOnly))
        return result;
    // The last newline leaves an empty piece, which is skipped. A line that does not parse still
    // adds an empty object, so it counts as a request.
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            result << QJsonDocument::fromJson(line).object();
    }
    return result;
}

QStringList TestServer::requestedPaths() const
{
    QStringList paths;
    for (const QJsonObject &request : requests())
        paths << request.value("path").toString();
    return paths;
}

namespace {
TestCertificates makeCertificates(const QString &name, const QStringList &extra)
{
    const QString dir = freshWorkFolder(QStringLiteral("certs-") + name);
    TestCertificates certs{dir + "/" + name + "-ca.pem", dir + "/" + name + "-server.pem",
                           dir + "/" + name + "-server.key"};
    // execute() blocks until the script ends, so the files are due before the paths are returned.
    QProcess::execute(QStringLiteral("sh"),
                      QStringList{QStringLiteral(ZAV_TEST_SUPPORT_DIR "/make_test_ca.sh"), dir, name} + extra);
    return certs;
}
} // namespace

TestCertificates TestCertificates::make(const QString &name)
{
    return makeCertificates(name, {});
}

TestCertificates TestCertificates::makeWithFaults(const QString &name)
{
    return makeCertificates(name, {QStringLiteral("faults")});
}

QString TestCertificates::faultyCert(const QString &fault) const
{
    // Beside the server certificate: "<name>-server.pem" -> "<name>-<fault>.pem".
    QString path = serverCert;
    return path.replace(QStringLiteral("-server.pem"), QLatin1Char('-') + fault + QStringLiteral(".pem"));
}

QJsonObject htmlPage(const QString &body)
{
    return QJsonObject{{"body", body}, {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}}}};
}

std::unique_ptr<TestServer> startPortal(const TestCertificates &certificates, const QJsonObject &loginPage,
                                        int otherStatus)
{
    // The pointer is never null; whether the server came up is told by isRunning().
    return std::make_unique<TestServer>(
        QJsonObject{{"routes", QJsonObject{{"/", QJsonObject{{"body_repeat", QJsonArray{"portal ", 40}}}},
                                           {"/viewer2/login_v/index.php", loginPage}}},
                    {"default", QJsonObject{{"status", otherStatus}}}},
        TestServer::Tls{certificates.serverCert, certificates.serverKey});
}
