#include "update/ScriptUpdateTrial.h"

#include "desktop/FolderLock.h"
#include "install/InstallJournal.h"
#include "log/LogCategories.h"
#include "Rendezvous.h"
#include "update/InstallRecovery.h"

#include <QElapsedTimer>
#include <QThread>

ScriptUpdateTrial::ScriptUpdateTrial(Scheduler &scheduler, QString programFolder)
    : m_programFolder(std::move(programFolder)), m_job(scheduler)
{
}

bool ScriptUpdateTrial::isOnTrial()
{
    return InstallJournal(m_programFolder).isOnTrial();
}

void ScriptUpdateTrial::confirm(std::function<void()> done)
{
    const QString folder = m_programFolder;
    m_job.start([folder, done](const BackgroundJob::CancelFlag &cancelled) {
        const bool confirmed = InstallRecovery::runScript(folder, "--confirm");
        // The updater that installed watches for the confirmation and then ends, letting go of the
        // updater's lock; this launcher's updater would otherwise find it taken and end at once.
        QElapsedTimer waited;
        waited.start();
        while (!cancelled && waited.elapsed() < updaterEndWaitMs &&
               FolderLock::isTaken(folder + Rendezvous::updaterLockFileName))
            QThread::msleep(100);
        return std::function<void()>([confirmed, done] {
            if (!confirmed)
                qCWarning(logStartup) << "the install could not confirm the update; see update.log";
            done();
        });
    });
}

void ScriptUpdateTrial::markClosedBeforeFirstPage()
{
    // Only beside the trial's own mark: a rollback already under way has decided without it.
    if (!isOnTrial())
        return;
    QString error;
    if (!InstallJournal(m_programFolder).markClosedEarly(&error))
        qCWarning(logStartup).noquote() << "cannot mark the early close in" << error
                                        << "- a rollback will count this version as failed";
}
