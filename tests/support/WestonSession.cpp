/*
 * Runs weston as a child process in a fresh temporary folder and points this process's environment
 * at it. The constructor makes the folder, sets the variables, spawns weston and then polls its
 * log for XWayland's display. Only a display found there counts as success: each early return
 * leaves m_display empty. The destructor undoes however much was done, working from m_weston,
 * m_saved and m_runtimeDir.
 */
#include "WestonSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

WestonSession::WestonSession(int width, int height)
{
    // mkdtemp replaces the X's in place, so after the call folder holds the real path.
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/zav-weston-XXXXXX";
    if (!mkdtemp(folder.data()))
        return;
    m_runtimeDir = QString::fromLocal8Bit(folder); // mkdtemp makes it 0700, as Wayland wants
    const QByteArray socket = "zav-wayland-" + QByteArray::number(getpid());

    // These come before the spawn because weston inherits environ and puts its socket in
    // XDG_RUNTIME_DIR.
    setVariable("XDG_RUNTIME_DIR", folder);
    setVariable("WAYLAND_DISPLAY", socket);
    setVariable("XDG_SESSION_TYPE", "wayland");
    setVariable("QT_QPA_PLATFORM", {});

    const std::vector<std::string> args{"weston",
                                        "--backend=headless-backend.so",
                                        "--xwayland",
                                        "--no-config",
                                        "--idle-time=0",
                                        "--socket=" + socket.toStdString(),
                                        "--width=" + std::to_string(width),
                                        "--height=" + std::to_string(height),
                                        "--log=" + (folder + "/weston.log").toStdString()};
    // The pointers borrow the strings in args, so args must stay unchanged until the spawn has
    // returned.
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&m_weston, "weston", nullptr, nullptr, argv.data(), environ) != 0) {
        m_weston = 0;
        return;
    }
    // weston names XWayland's display once it listens; XWayland itself starts on the first connection.
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    // At most 750 looks 20 ms apart, about 15 seconds. On a timeout m_weston stays set, so the
    // destructor still stops the process.
    for (int i = 0; i < 750 && m_display.isEmpty(); ++i) {
        const auto match = listening.match(QString::fromLocal8Bit(log()));
        if (match.hasMatch())
            m_display = match.captured(1);
        else if (waitpid(m_weston, nullptr, WNOHANG) == m_weston) {
            // waitpid has already reaped the child, so its id may be reused and must not be
            // signalled later.
            m_weston = 0;
            return;
        } else
            usleep(20000);
    }
    if (!m_display.isEmpty())
        setVariable("DISPLAY", m_display.toLocal8Bit());
}

WestonSession::~WestonSession()
{
    if (m_weston > 0) {
        kill(m_weston, SIGTERM);
        bool ended = false;
        // Allows about 3 seconds (150 times 20 ms) for a normal exit before SIGKILL.
        for (int i = 0; i < 150 && !ended; ++i) {
            ended = waitpid(m_weston, nullptr, WNOHANG) == m_weston;
            if (!ended)
                usleep(20000);
        }
        if (!ended) {
            kill(m_weston, SIGKILL);
            waitpid(m_weston, nullptr, 0);
        }
    }
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        // An empty saved value alone could mean unset or set to nothing; m_hadValue tells them
        // apart.
        if (m_hadValue.value(it.key()))
            qputenv(it.key().constData(), it.value());
        else
            qunsetenv(it.key().constData());
    }
    if (!m_runtimeDir.isEmpty())
        QDir(m_runtimeDir).removeRecursively();
}

QByteArray WestonSession::log() const
{
    QFile file(m_runtimeDir + "/weston.log");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WestonSession::setVariable(const char *name, const QByteArray &value)
{
    // Only the first change of a name is recorded, so a second one cannot replace the value to
    // restore.
    if (!m_saved.contains(name)) {
        m_hadValue[name] = qEnvironmentVariableIsSet(name);
        m_saved[name] = qgetenv(name);
    }
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
}
