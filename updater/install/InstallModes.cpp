#include "install/InstallModes.h"

#include "config/ProgramFolder.h"
#include "install/FileSteps.h"
#include "install/InstallJournal.h"
#include "install/InstallLog.h"
#include "install/PackageInstall.h"
#include "install/Recovery.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
enum class Mode { Install, Recover, Confirm, RollBack };

struct Request
{
    Mode mode = Mode::Install;
    QString folder; // ends with "/"
    QStringList trial; // "--trial" and what followed it, checked under the lock, where it is logged
    bool usable = true;
};

std::optional<Mode> modeOf(const char *argument)
{
    const QByteArray name(argument);
    if (name == "--install")
        return Mode::Install;
    if (name == "--recover")
        return Mode::Recover;
    if (name == "--confirm")
        return Mode::Confirm;
    if (name == "--roll-back")
        return Mode::RollBack;
    return std::nullopt;
}

QString logName(Mode mode)
{
    switch (mode) {
    case Mode::Install:
        return QStringLiteral("install");
    case Mode::Recover:
        return QStringLiteral("recover");
    case Mode::Confirm:
        return QStringLiteral("confirm");
    case Mode::RollBack:
        return QStringLiteral("roll-back");
    }
    return {};
}

Request parse(Mode mode, int argc, char **argv)
{
    Request request;
    request.mode = mode;
    for (int i = 2; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--folder" && i + 1 < argc) {
            request.folder = QFile::decodeName(argv[++i]);
        } else if (argument == "--trial" && mode == Mode::Install && request.trial.isEmpty()) {
            request.trial.append(QStringLiteral("--trial"));
            // Seconds and version, or whatever stands there: a missing one is refused with the rest.
            for (int n = 0; n < 2 && i + 1 < argc && QByteArray(argv[i + 1]) != "--folder"; ++n)
                request.trial.append(QFile::decodeName(argv[++i]));
        } else {
            request.usable = false;
        }
    }
    if (request.folder.isEmpty())
        request.folder = ProgramFolder::path();
    else if (!request.folder.endsWith(QLatin1Char('/')))
        request.folder += QLatin1Char('/');
    return request;
}

// The trial's deadline and version, as the mark holds them; nothing, with the reason logged, when
// they are not usable.
std::optional<PackageInstall::Trial> trialOf(const QStringList &arguments, InstallLog &log)
{
    const QString seconds = arguments.value(1), version = arguments.value(2);
    static const QRegularExpression digits(QStringLiteral(R"(\A[0-9]{1,9}\z)"));
    if (arguments.size() < 3 || !digits.match(seconds).hasMatch()) {
        log.line(QStringLiteral("refused: --trial needs seconds and a version"));
        return std::nullopt;
    }
    // One line in the mark, one word of plain characters: the updater compares it as text.
    static const QRegularExpression plain(QStringLiteral(R"(\A[A-Za-z0-9._+~-]+\z)"));
    if (!plain.match(version).hasMatch()) {
        log.line(QStringLiteral("refused: --trial version \"%1\" is not a plain version text").arg(version));
        return std::nullopt;
    }
    return PackageInstall::Trial{QDateTime::currentSecsSinceEpoch() + seconds.toLongLong(), version};
}

// One run at a time, and no rollback under a live install: the updater starts the launcher 7 s after
// the install whether or not it has finished. The lock is on the folder itself, as the install script
// of older versions takes it; the kernel drops it however this process ends.
int lockFolder(const QString &folder, InstallLog &log)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int locked = fd < 0 ? -1 : 0;
    while (fd >= 0 && (locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0)
        log.line(QStringLiteral("cannot lock %1; going on without").arg(folder.chopped(1)));
    return fd;
}

int runMode(const Request &request)
{
    InstallLog log(request.folder, logName(request.mode));
    const int lock = lockFolder(request.folder, log);
    const InstallJournal journal(request.folder);
    FileSteps steps;
    bool whole = false;
    switch (request.mode) {
    case Mode::Install: {
        std::optional<PackageInstall::Trial> trial;
        if (!request.trial.isEmpty() && !(trial = trialOf(request.trial, log)))
            break;
        whole = PackageInstall(journal, steps, log).install(trial);
        break;
    }
    case Mode::Recover:
        whole = Recovery(journal, steps, log).recover() != Recovery::Outcome::Failed;
        if (!whole)
            log.line(QStringLiteral("recovery failed: the folder is left as it is; the next run or launcher start tries again"));
        break;
    case Mode::Confirm:
        whole = Recovery(journal, steps, log).confirm();
        if (!whole)
            log.line(QStringLiteral("confirmation failed: the backup folder is left; the next launcher start clears it"));
        break;
    case Mode::RollBack:
        whole = Recovery(journal, steps, log).rollBack();
        if (!whole)
            log.line(QStringLiteral("rollback failed: the folder is left as it is; the next run or launcher start tries again"));
        break;
    }
    if (lock >= 0)
        ::close(lock);
    return whole ? 0 : 1;
}
} // namespace

std::optional<int> InstallModes::run(int argc, char **argv)
{
    const std::optional<Mode> mode = argc > 1 ? modeOf(argv[1]) : std::nullopt;
    if (!mode)
        return std::nullopt;
    const Request request = parse(*mode, argc, argv);
    if (!request.usable || request.folder.isEmpty()) {
        std::fprintf(stderr,
                     "usage: update --install [--trial SECONDS VERSION] | --recover | --confirm | --roll-back"
                     " [--folder DIR]\n(%s)\n",
                     mark);
        return 1;
    }
    ::umask(022);
    FileSteps::stopAtSignals();
    return runMode(request);
}
