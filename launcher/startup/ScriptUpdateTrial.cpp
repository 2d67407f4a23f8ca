#include "startup/ScriptUpdateTrial.h"

#include "desktop/FolderLock.h"
#include "log/LogCategories.h"
#include "Rendezvous.h"
#include "startup/InstallRecovery.h"

#include <QElapsedTimer>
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
