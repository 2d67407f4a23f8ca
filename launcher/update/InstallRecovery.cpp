#include "update/InstallRecovery.h"

#include "config/ProgramFolder.h"
#include "install/InstallJournal.h"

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
// Whether the running program is the file now at path: the install and the rollback replace files
// by rename, so a process started before either runs a file that no longer has that name.
bool runsFile(const std::filesystem::path &path)
{
    struct stat running, named;
    return ::stat("/proc/self/exe", &running) == 0 && ::stat(path.c_str(), &named) == 0 &&
           running.st_dev == named.st_dev && running.st_ino == named.st_ino;
}
} // namespace

bool InstallRecovery::pending(const QString &programFolder)
{
    return InstallJournal(programFolder).hasBackup();
}

bool InstallRecovery::runScript(const QString &programFolder, const char *option)
{
    const QByteArray script = InstallJournal(programFolder).scriptPath().toLocal8Bit();
    char shell[] = "/bin/sh";
    char *const arguments[] = {shell, const_cast<char *>(script.constData()), const_cast<char *>(option), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, shell, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

InstallRecovery::Outcome InstallRecovery::recover(const QString &programFolder)
{
    runScript(programFolder, "--recover");
    if (!pending(programFolder))
        return Outcome::Whole;
    return InstallJournal(programFolder).isOnTrial() ? Outcome::OnTrial : Outcome::Failed;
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
    switch (recover(folder)) {
    case Outcome::Failed:
        std::fprintf(stderr, "zav: an interrupted update could not be rolled back; see update.log\n");
        return;
    case Outcome::OnTrial:
        // The version on trial must be the one that runs, or it would be confirmed unseen.
        if (error || runsFile(self))
            return;
        break;
    case Outcome::Whole:
        break;
    }
    if (!error)
        ::execv(self.c_str(), argv);
}
