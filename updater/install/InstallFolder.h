#pragma once

#include "desktop/ProcessStarter.h"
#include "desktop/StartedProcess.h"
#include "driver/InstallTrial.h"
#include "install/InstallJournal.h"

#include <QString>

// The install's trial as the program folder shows it: the install's journal, the install's lock
// on the folder, the launcher's lock file, and the launcher process this updater started.
class InstallFolder : public InstallTrial
{
public:
    // programFolder ends with "/".
    InstallFolder(DetachedProcessStarter &starter, QString programFolder);

    Look look(const QString &version) override;
    void startLauncher(const QString &program) override;
    void signalLauncher(int signalNumber) override;

private:
    DetachedProcessStarter &m_starter;
    const QString m_programFolder;
    const InstallJournal m_journal;
    StartedProcess m_launcher;
};
