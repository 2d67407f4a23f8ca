/*
 * Starts a forward proxy as a child process and reads back what it logged. The constructor writes
 * the config into a fresh folder, launches the proxy in one of three ways and then waits for the
 * port to accept connections; when a step before that fails it returns early and m_running stays
 * false. The destructor ends the child, while log() and requests() read proxy.log from the same
 * folder on each call.
 */
#include "TestProxy.h"

#include "FreePort.h"
#include "TestFiles.h"
#include "Waiting.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>

TestProxy::TestProxy(const Options &options) : m_dir(freshWorkFolder(QStringLiteral("proxy")))
{
    m_port = freePort();
    if (m_port == 0)
        return;
    QString config = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2/proxy.log\"\nLogLevel Info\n"
                                    "MaxClients 50\nAllow 127.0.0.1\nDisableViaHeader Yes\n")
                         .arg(m_port)
                         .arg(m_dir);
    if (!options.user.isEmpty())
        config += QStringLiteral("BasicAuth %1 %2\n").arg(options.user, options.password);
    if (!writeFile(m_dir + QStringLiteral("/tinyproxy.conf"), config.toUtf8()))
        return;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (options.server == Server::LoginProxy) {
        // Resolves the host lines itself: no namespace needed.
        const QString hosts = m_dir + QStringLiteral("/hosts");
        if (!writeFile(hosts, options.hostLines + "\n"))
            return;
        m_process->start(QStringLiteral("python3"), {QStringLiteral(ZAV_TEST_SUPPORT_DIR "/login_proxy.py"),
                                                     QString::number(m_port), options.user, options.password,
                                                     m_dir + QStringLiteral("/proxy.log"), hosts});
    } else if (options.hostLines.isEmpty()) {
        m_process->start(QStringLiteral("tinyproxy"), {"-d", "-c", m_dir + QStringLiteral("/tinyproxy.conf")});
    } else {
        if (!writeFile(m_dir + QStringLiteral("/hosts"), options.hostLines + "\n" + readFile(QStringLiteral("/etc/hosts"))))
            return;
        // The inner sh mounts before tinyproxy starts, and its exec hands the shell's process over
        // to tinyproxy, so that terminate() in the destructor reaches the proxy itself. The word
        // "proxy" fills $0, which makes the two paths $1 and $2.
        m_process->start(QStringLiteral("unshare"),
                         {"--mount", "--", "/bin/sh", "-c", "mount --bind \"$1\" /etc/hosts && exec tinyproxy -d -c \"$2\"",
                          "proxy", m_dir + QStringLiteral("/hosts"), m_dir + QStringLiteral("/tinyproxy.conf")});
    }
    // A started process may not listen yet, so a connection is tried until one succeeds or 10 s
    // have passed.
    m_running = m_process->waitForStarted(10000) && waitUntil(10000, [&] {
                    QTcpSocket socket;
                    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
                    return socket.waitForConnected(500);
                });
}

TestProxy::~TestProxy()
{
    // m_process is null when the constructor returned early.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString TestProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString TestProxy::log() const
{
    return QString::fromUtf8(readFile(m_dir + QStringLiteral("/proxy.log")));
}

QStringList TestProxy::requests() const
{
    QStringList found;
    // "Request (file descriptor 7): CONNECT zav.test:443 HTTP/1.1" gives "CONNECT zav.test:443";
    // the protocol version is left out.
    static const QRegularExpression line(QStringLiteral("Request \\(file descriptor \\d+\\): (\\S+ \\S+)"));
    for (const QRegularExpressionMatch &match : line.globalMatch(log()))
        found << match.captured(1);
    return found;
}
