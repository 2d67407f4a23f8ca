#pragma once

#include "install/InstallJournal.h"

class FileSteps;
class InstallLog;

// Puts back the version the backup folder was made for: every kept file goes back by rename, every
// added one is removed, then the backup folder goes. Every step can be repeated, so a rollback cut
// short is finished by the next one; the folder is removed only once nothing in it is needed.
class Rollback
{
public:
    Rollback(const InstallJournal &journal, FileSteps &steps, InstallLog &log);

    // True when the folder holds the old version again, whole.
    bool rollBack();

    // A trial that failed: its mark turns into "rollback" first, by one rename that keeps the version,
    // so that a rollback cut short is finished by the next run whatever the deadline, and the version
    // is remembered whichever step ends it.
    bool rollBackTrial();
    // The rest of it, once the mark says "rollback": remembers the version (as failed, or as closed
    // early for the first time), then puts the one before it back.
    bool finishTrialRollback();

private:
    bool putKeptFilesBack();
    bool removeAddedEntries();
    bool isFirstEarlyClose(const InstallJournal::Trial &trial, const QByteArray &deadline);

    const InstallJournal &m_journal;
    FileSteps &m_steps;
    InstallLog &m_log;
};
