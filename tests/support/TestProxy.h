#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

// tinyproxy (or login_proxy.py) on 127.0.0.1 with a config of its own, stopped when destroyed. With a login it answers
// every request without that login with 407 (BasicAuth; tinyproxy takes letters, digits and "-._"
// only). Host lines, when given, are added to the /etc/hosts that only the proxy sees (a mount
// namespace of its own; needs root), so a host the programs cannot resolve is reached only through it.
class TestProxy
{
public:
    // tinyproxy answers a wrong login with 401, where office proxies answer 407 and so ask for
    // another: tests of a wrong answer use login_proxy.py, which does.
    enum class Server { Tinyproxy, LoginProxy };

    struct Options
    {
        QString user;
        QString password;
        QByteArray hostLines;
        Server server = Server::Tinyproxy;
    };

    explicit TestProxy(const Options &options);
    ~TestProxy();

    TestProxy(const TestProxy &) = delete;
    TestProxy &operator=(const TestProxy &) = delete;

    bool isRunning() const { return m_running; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", with no login.
    QString url() const;
    // tinyproxy's log: one "Request (file descriptor N): METHOD TARGET" line per request it read.
    QString log() const;
    // The targets of the requests it read, as "METHOD TARGET".
    QStringList requests() const;

private:
    QString m_dir;
    int m_port = 0;
    bool m_running = false;
    std::unique_ptr<QProcess> m_process;
};
