#pragma once

#include <QString>

// While an update installs, the program folder holds the install's backup folder; one found at start
// means the install was cut short and the folder may be part old, part new, or that the new version
// is on trial: the backup stays until a launcher of the new version has shown a page. The install's
// recovery ("unzip.sh --recover", which hands it to the updater's "--recover") puts the old version
// back, or leaves a trial alone until its deadline (see updater/install/InstallModes.h). Through the
// script, not the updater directly: the script checks that the updater beside it has that mode.
namespace InstallRecovery {
enum class Outcome {
    Whole,   // no backup folder left: the folder holds one version, whole
    OnTrial, // the new version is on trial, and this start is its trial run
    Failed,  // the backup folder is left as it was found: a file could not be put back
};

// One stat: a normal start pays nothing more.
bool pending(const QString &programFolder);
// Runs "/bin/sh <folder>/unzip.sh <option>" and waits for it. True when it exited 0.
bool runScript(const QString &programFolder, const char *option);
// Runs the script's "--recover" and tells what the folder holds afterwards.
Outcome recover(const QString &programFolder);
// At the very start of main(): when pending, recovers, then replaces this process with the program
// file the folder holds now, with the same arguments, since this one may be the version just taken
// out (or, on trial, one started before the install had put the new one in place). Returns when
// there was nothing to do, when this process is the trial run of the version installed, or when the
// recovery or the restart failed.
void recoverAtStart(char **argv);
} // namespace InstallRecovery
