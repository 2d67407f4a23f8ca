#pragma once

#include "loop/BackgroundJob.h"
#include "update/UpdateTrial.h"

#include <QString>

class Scheduler;

// The trial through the install script: its mark in the program folder, and "unzip.sh --confirm"
// (the updater's "--confirm"), run on a worker under the install's lock on the folder, so that a confirmation and the
// updater's rollback never cross.
class ScriptUpdateTrial : public UpdateTrial
{
public:
    // programFolder ends with "/".
    ScriptUpdateTrial(Scheduler &scheduler, QString programFolder);

    bool isOnTrial() override;
    void confirm(std::function<void()> done) override;
    void markClosedBeforeFirstPage() override;

    // How long the worker waits, after the confirmation, for the updater that watched the trial to end.
    static constexpr int updaterEndWaitMs = 5000;

private:
    const QString m_programFolder;
    BackgroundJob m_job;
};
