#pragma once

#include "loop/Timer.h"
#include "driver/InstallTrial.h"
#include "rollout/FailureEvent.h"

#include <QString>

#include <functional>
#include <optional>

class Desktop;
class ProcessStarter;
class QuitGate;
class Scheduler;
class UpdaterView;

// The new version's trial, from the relaunch on. It is over once the new launcher has confirmed a
// healthy start, the install script has refused the package, or a launcher start has rolled the
// version back. When the new launcher ends first or confirms nothing by the trial's deadline, the
// watch stops that launcher (its window asked to quit, then terminated, then killed), has the install
// script put the previous version back and starts that. An install still unfinished when the trial's
// time is up is left to the next launcher start. Before a step starts something, a quit request that
// already waits wins over it: the watch stops without being over and the launchers settle the trial
// (the new one confirms it, or the first launcher start after the deadline rolls it back).
class TrialWatch
{
public:
    struct Parts
    {
        Scheduler &scheduler;
        QuitGate &quitGate;
        Desktop &desktop;
        ProcessStarter &starter;
        InstallTrial &trial;
        UpdaterView &view; // told when the rollback starts
        QString programFolder; // ends with "/"
    };

    // How long the new version has, from the relaunch, to show a page.
    static constexpr int trialMs = 60000;

    // over: the updater's part of the trial is done, whichever way it went. Called once, and never
    // after a quit request won or stop().
    TrialWatch(const Parts &parts, std::function<void()> over);

    // Starts watching, right after the new launcher was started. version: the one installed;
    // previousVersion: the one it replaces, for the log.
    void start(const QString &version, const QString &previousVersion);
    // No later look or step: the program is ending.
    void stop();

    // How the update did not stand, once the trial is over; none when it stood.
    struct Failure
    {
        FailureEvent::Outcome outcome;
        FailureEvent::Reason reason;
    };
    const std::optional<Failure> &failure() const { return m_failure; }

private:
    // What each look does.
    enum class Phase { Idle, Watching, StoppingLauncher, RollingBack };
    // Whether the version put back is started: not when the user closed the new one's window.
    enum class AfterRollback { StartPreviousVersion, LeaveStopped };

    void onPoll();
    void onTimeUp();
    // Each phase's look.
    void watch(const InstallTrial::Look &look);
    void stopLauncher(const InstallTrial::Look &look);
    void awaitRollback(const InstallTrial::Look &look);
    void rollBack(const char *reason, FailureEvent::Reason code, const InstallTrial::Look &look);
    void askLauncherToQuit();
    void runRollback();
    void startPreviousVersion();
    void enterPhase(Phase phase);
    // The updater's part of the trial is done.
    void finish();

    QuitGate &m_quitGate;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    InstallTrial &m_trial;
    UpdaterView &m_view;
    QString m_programFolder;
    std::function<void()> m_over;

    QString m_version;
    QString m_previousVersion;
    Phase m_phase = Phase::Idle;
    std::optional<Failure> m_failure;
    AfterRollback m_afterRollback = AfterRollback::StartPreviousVersion;
    int m_phaseTicks = 0;
    Timer m_pollTimer;
    Timer m_timeUpTimer; // the trial's time, for an install that never reached its trial
};
