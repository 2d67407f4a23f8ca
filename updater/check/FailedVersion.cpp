/*
 * Takes the rolled-back version from the program folder's install journal.
 */
#include "check/FailedVersion.h"

#include "install/InstallJournal.h"

QString FailedVersion::read(const QString &programFolder)
{
    return InstallJournal(programFolder).failedVersion();
}
