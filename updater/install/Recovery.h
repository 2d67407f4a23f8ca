#pragma once

#include "install/InstallJournal.h"

class FileSteps;
class InstallLog;

// Anything a run cut short left behind, and the end of a trial. Runs under the install's lock on the
// program folder: no other run is alive, so every staging folder is an orphan, and the backup folder's
// mark tells how far its install got.
class Recovery
{
public:
    enum class Outcome {
        Whole,    // nothing left over, or rolled back or finished: one version, whole
        OnTrial,  // a version on trial, left alone: before its deadline, or while a launcher runs it
        Failed,   // a file could not be put back: the folder is left for the next run
    };

    Recovery(const InstallJournal &journal, FileSteps &steps, InstallLog &log);

    Outcome recover();
    // The new version started and showed a page: the backup folder goes, the install stands. True when
    // nothing is on trial any more.
    bool confirm();
    // The updater's verdict on the trial: rolled back; with nothing on trial, what is left is finished as
    // at a start. True when the folder is whole.
    bool rollBack();

private:
    // Whether a launcher of this folder runs now: it holds its lock file for as long as it runs.
    bool launcherRuns() const;

    const InstallJournal &m_journal;
    FileSteps &m_steps;
    InstallLog &m_log;
};
