#include "startup/ScriptUpdateTrial.h"

#include "desktop/FolderLock.h"
#include "log/LogCategories.h"
#include "Rendezvous.h"
#include "startup/InstallRecovery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

ScriptUpdateTrial::ScriptUpdateTrial(Scheduler &scheduler, QString programFolder)
    : m_programFolder(std::move(programFolder)), m_job(scheduler)
{
}

bool ScriptUpdateTrial::isOnTrial()
{
    return QFileInfo::exists(m_programFolder + Rendezvous::installTrialMarkName);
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
               FolderLock(folder + Rendezvous::updaterLockFileName, 0).outcome() == FolderLock::Outcome::Taken)
            QThread::msleep(100);
        return std::function<void()>([confirmed, done] {
            if (!confirmed)
                qCWarning(logStartup) << "the install script could not confirm the update; see update.log";
            done();
        });
    });
}

void ScriptUpdateTrial::markClosedBeforeFirstPage()
{
    // Only beside the trial's own mark: a rollback already under way has decided without it.
    if (!isOnTrial())
        return;
    QFile mark(m_programFolder + Rendezvous::installClosedEarlyMarkName);
    if (!mark.open(QIODevice::WriteOnly))
        qCWarning(logStartup).noquote() << "cannot mark the early close in" << mark.fileName() << ":" << mark.errorString()
                                        << "- a rollback will count this version as failed";
}
