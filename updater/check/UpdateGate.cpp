/*
 * Decides from policy and folder permissions whether the check may start. endStatus() gathers the
 * facts for the program's own folder, reasonToStay() turns them into a text, and an empty text
 * means go on.
 */
#include "check/UpdateGate.h"

#include "config/Policy.h"
#include "config/ProgramFolder.h"
#include "log/LogCategories.h"

#include <QFile>

#include <unistd.h>

QString UpdateGate::reasonToStay(const Policy &policy, const QString &programFolder, FolderAccess access)
{
    // Policy is tested first, so its reason is the one logged when both apply.
    if (!policy.updatesEnabled())
        return QStringLiteral("updates are turned off by %1: no manifest is asked").arg(policy.path());
    if (access == FolderAccess::NotWritable)
        return QStringLiteral("the program folder %1 is not writable by this user (uid %2): an update could not be "
                              "installed, so none is offered")
            .arg(programFolder)
            .arg(::getuid());
    return {};
}

// access() judges by the real user id, the same one the log line prints. A folder that does not
// exist also counts as not writable.
UpdateGate::FolderAccess UpdateGate::accessTo(const QString &programFolder)
{
    // The install writes files beside the programs and renames them into place: the folder must take both.
    return ::access(QFile::encodeName(programFolder).constData(), W_OK | X_OK) == 0 ? FolderAccess::Writable
                                                                                   : FolderAccess::NotWritable;
}

std::optional<int> UpdateGate::endStatus(const Policy &policy)
{
    const QString folder = ProgramFolder::path();
    const QString why = reasonToStay(policy, folder, accessTo(folder));
    if (why.isEmpty())
        return std::nullopt;
    qCInfo(logUpdateCheck).noquote() << why;
    // Staying away from updates is a normal end, hence status 0.
    return 0;
}
