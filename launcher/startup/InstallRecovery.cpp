/*
 * Rolls back an update that was cut short, before the launcher does anything else. The backup
 * folder is the only state consulted: recoverAtStart() looks for it, recover() runs the install
 * script and looks again. After a successful rollback execv replaces the process image, so control
 * does not come back to the caller.
 */
#include "startup/InstallRecovery.h"

#include "config/ProgramFolder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char **environ;

namespace {
QByteArray backupFolder(const QString &programFolder)
{
    return (programFolder + QStringLiteral(".update-backup")).toLocal8Bit();
}
} // namespace

bool InstallRecovery::pending(const QString &programFolder)
{
    // lstat does not follow links, so even a dangling link under the backup's name counts as
    // pending.
    struct stat info;
    return !programFolder.isEmpty() && ::lstat(backupFolder(programFolder).constData(), &info) == 0;
}

bool InstallRecovery::recover(const QString &programFolder)
{
    const QByteArray script = (programFolder + QStringLiteral("unzip.sh")).toLocal8Bit();
    char shell[] = "/bin/sh";
    char option[] = "--recover";
    char *const arguments[] = {shell, const_cast<char *>(script.constData()), option, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, shell, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait, so EINTR retries; giving up then would leave the script
    // still running.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // The script's exit status is not used: the backup folder being gone decides.
    return !pending(programFolder);
}

void InstallRecovery::recoverAtStart(char **argv)
{
    const QString folder = ProgramFolder::path();
    if (!pending(folder))
        return;
    // Resolved before the rollback: afterwards this process's file may no longer have a name.
    std::error_code error;
    const auto self = std::filesystem::canonical("/proc/self/exe", error);
    // Waiting here holds up nothing: no application object and no window exist yet.
    if (!recover(folder)) {
        std::fprintf(stderr, "zav: an interrupted update could not be rolled back; see update.log\n");
        return;
    }
    if (!error)
        ::execv(self.c_str(), argv);
}
