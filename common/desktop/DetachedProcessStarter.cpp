#include "desktop/ProcessStarter.h"

#include "desktop/OwnEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <vector>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Our own fork and exec rather than QProcess::startDetached: Qt 6.4 hands the started program every
// descriptor this process holds that is not close-on-exec, and the browser engine holds many (its
// sockets, its cookie files). A viewer left open then kept the engine's helper processes alive after
// the launcher had ended. The child here closes all but the standard three before the exec.
namespace {

std::vector<char *> pointersTo(std::vector<QByteArray> &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child: async-signal-safe calls only.
void closeDescriptorsAboveStandard()
{
    if (::close_range(3, ~0U, 0) == 0)
        return;
    // Kernels without close_range: close each one in turn.
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < (1 << 20)
        ? limit.rlim_cur
        : (1 << 20);
    for (rlim_t fd = 3; fd < last; ++fd)
        ::close(int(fd));
}

} // namespace

void DetachedProcessStarter::start(const QString &program, const QStringList &arguments)
{
    startWithId(program, arguments);
}

pid_t DetachedProcessStarter::startWithId(const QString &program, const QStringList &arguments)
{
    // Everything the child needs is made here: after the fork it may not allocate.
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return 0;
    std::vector<QByteArray> argumentTexts{QFile::encodeName(path)};
    for (const QString &argument : arguments)
        argumentTexts.push_back(argument.toLocal8Bit());
    // The started program gets the user's environment, not the switches set for this program's engine.
    std::vector<QByteArray> environmentTexts;
    QProcessEnvironment environment = OwnEnvironment::forChildren();
    if (m_adjustEnvironment)
        m_adjustEnvironment(path, environment);
    for (const QString &variable : environment.toStringList())
        environmentTexts.push_back(variable.toLocal8Bit());
    const std::vector<char *> argv = pointersTo(argumentTexts);
    const std::vector<char *> envp = pointersTo(environmentTexts);

    // The first child tells the grandchild's id through a pipe before it ends.
    int idPipe[2] = {-1, -1};
    if (::pipe2(idPipe, O_CLOEXEC) != 0)
        return 0;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(idPipe[0]);
        ::close(idPipe[1]);
        return 0;
    }
    if (child == 0) {
        // A session of its own, and a grandchild for the program, which init adopts: nothing here
        // waits for the program or has to collect it.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild > 0) {
                // Nothing to do when it fails: the caller then learns no id.
                const ssize_t written = ::write(idPipe[1], &grandchild, sizeof grandchild);
                static_cast<void>(written);
            }
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        closeDescriptorsAboveStandard();
        // Signal masks and ignored signals survive an exec; the program starts with the defaults.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // The working directory stays the caller's.
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(idPipe[1]);
    // The first child ends as soon as it has forked.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Written before the first child ended, so there now, or never (the fork failed).
    pid_t started = 0;
    if (::read(idPipe[0], &started, sizeof started) != ssize_t(sizeof started))
        started = 0;
    ::close(idPipe[0]);
    return started;
}
