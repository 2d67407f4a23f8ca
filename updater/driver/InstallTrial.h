#pragma once

#include <QString>

// After the relaunch, the updater watches how the install ends: the install script's marks in the
// program folder and the launcher it started. The new version stays on trial until its launcher
// confirms a healthy start (see updater/install/unzip.sh).
class InstallTrial
{
public:
    enum class Stage {
        Installing,   // the install script still runs, or left its backup without a trial mark
        NotInstalled, // the script has ended and the package is still there: refused, the old version stands
        OnTrial,      // installed; the replaced version is kept until the new one confirms its start
        Confirmed,    // installed and the backup gone: the new version stands
        RolledBack,   // the replaced version is back and the offered one remembered as failed
    };

    struct Look
    {
        Stage stage = Stage::Installing;
        long long secondsLeft = 0; // OnTrial: until the trial's deadline
        bool startedLauncherRuns = false; // the launcher this updater started has not ended
        bool folderLauncherRuns = false;  // a launcher of this folder holds the folder's launcher lock
        bool closedEarly = false;         // OnTrial: its user closed the new launcher's window before any page
    };

    virtual ~InstallTrial() = default;

    // version: the version that was offered and installed.
    virtual Look look(const QString &version) = 0;
    // Starts the launcher program and keeps its process to watch and to stop.
    virtual void startLauncher(const QString &program) = 0;
    // Signals the started launcher while it runs (SIGTERM, SIGKILL).
    virtual void signalLauncher(int signalNumber) = 0;
};
