#pragma once

#include <QString>

// While an update installs, the program folder holds the install's backup folder; one found at start
// means the install was cut short and the folder may be part old, part new. The install script's
// recovery puts the old version back (see updater/install/unzip.sh).
namespace InstallRecovery {
// One stat: a normal start pays nothing more.
bool pending(const QString &programFolder);
// Runs "/bin/sh <folder>/unzip.sh --recover" and waits for it. True when the backup folder is gone
// afterwards.
bool recover(const QString &programFolder);
// At the very start of main(): when pending, recovers, then replaces this process with the program
// file the folder holds now, with the same arguments, since this one may be the version just taken
// out. Returns when there was nothing to do, or when the recovery or the restart failed.
void recoverAtStart(char **argv);
} // namespace InstallRecovery
