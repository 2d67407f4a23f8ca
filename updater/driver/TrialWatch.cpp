#include "driver/TrialWatch.h"

#include "desktop/Desktop.h"
#include "desktop/ProcessStarter.h"
#include "log/LogCategories.h"
#include "loop/QuitGate.h"
#include "Rendezvous.h"
#include "driver/UpdaterView.h"

#include <csignal>

namespace {
// How often the trial's marks and the new launcher are looked at, and the steps of stopping it, in
// those looks: its window is asked to quit, then it is terminated, then killed, then given up on.
constexpr int pollMs = 250;
constexpr int terminateAfterTicks = 12;
constexpr int killAfterTicks = 24;
constexpr int giveUpStopAfterTicks = 40;
// The install script's rollback is one rename per file; past this it is left to the launcher's
// start-up recovery.
constexpr int giveUpRollbackAfterTicks = 120;

bool launcherRuns(const InstallTrial::Look &look)
{
    return look.startedLauncherRuns || look.folderLauncherRuns;
}
} // namespace

TrialWatch::TrialWatch(const Parts &parts, std::function<void()> over)
    : m_quitGate(parts.quitGate),
      m_desktop(parts.desktop),
      m_starter(parts.starter),
      m_trial(parts.trial),
      m_view(parts.view),
      m_programFolder(parts.programFolder),
      m_over(std::move(over)),
      m_pollTimer(parts.scheduler, pollMs, [this] { onPoll(); }),
      m_timeUpTimer(parts.scheduler, trialMs, [this] { onTimeUp(); })
{
}

void TrialWatch::start(const QString &version, const QString &previousVersion)
{
    m_version = version;
    m_previousVersion = previousVersion;
    m_failure.reset();
    m_afterRollback = AfterRollback::StartPreviousVersion;
    enterPhase(Phase::Watching);
    m_pollTimer.setEnabled(true);
    m_timeUpTimer.setEnabled(true);
}

void TrialWatch::stop()
{
    m_phase = Phase::Idle;
    m_pollTimer.setEnabled(false);
    m_timeUpTimer.setEnabled(false);
}

void TrialWatch::enterPhase(Phase phase)
{
    m_phase = phase;
    m_phaseTicks = 0;
}

void TrialWatch::finish()
{
    stop();
    m_over();
}

void TrialWatch::onTimeUp()
{
    m_timeUpTimer.setEnabled(false);
    if (m_phase != Phase::Watching || m_trial.look(m_version).stage != InstallTrial::Stage::Installing)
        return; // a trial under way runs to its own deadline, which a slow install moves later
    qCWarning(logInstall).noquote() << "the install of version" << m_version << "has not finished" << trialMs / 1000
                                    << "s after the relaunch: the next launcher start settles it";
    finish();
}

void TrialWatch::onPoll()
{
    const InstallTrial::Look look = m_trial.look(m_version);
    ++m_phaseTicks;
    switch (m_phase) {
    case Phase::Idle:
        break;
    case Phase::Watching:
        watch(look);
        break;
    case Phase::StoppingLauncher:
        stopLauncher(look);
        break;
    case Phase::RollingBack:
        awaitRollback(look);
        break;
    }
}

void TrialWatch::watch(const InstallTrial::Look &look)
{
    switch (look.stage) {
    case InstallTrial::Stage::Installing:
        break;
    case InstallTrial::Stage::NotInstalled:
        qCWarning(logInstall).noquote() << "version" << m_version << "did not go in (see the install script's lines):"
                                        << m_previousVersion << "stays";
        m_failure = Failure{FailureEvent::Outcome::InstallFailed, FailureEvent::Reason::InstallRefused};
        finish();
        break;
    case InstallTrial::Stage::Confirmed:
        qCInfo(logInstall).noquote() << "version" << m_version << "showed a page: the install is confirmed";
        finish();
        break;
    case InstallTrial::Stage::RolledBack:
        qCWarning(logInstall).noquote() << "version" << m_version << "was rolled back by a launcher start";
        m_failure = Failure{FailureEvent::Outcome::RolledBack, FailureEvent::Reason::RolledBackAtLauncherStart};
        finish();
        break;
    case InstallTrial::Stage::OnTrial:
        if (look.secondsLeft <= 0) {
            rollBack("showed no page by the end of its trial", FailureEvent::Reason::TrialNotConfirmed, look);
        } else if (!launcherRuns(look)) {
            // The user who closed the window wants no window: the previous version is put back but
            // not started.
            m_afterRollback = look.closedEarly ? AfterRollback::LeaveStopped : AfterRollback::StartPreviousVersion;
            if (look.closedEarly)
                rollBack("was closed by its user before it showed a page", FailureEvent::Reason::WindowClosedEarly, look);
            else
                rollBack("ended before it showed a page", FailureEvent::Reason::LauncherEndedEarly, look);
        }
        break;
    }
}

void TrialWatch::stopLauncher(const InstallTrial::Look &look)
{
    if (!launcherRuns(look)) {
        runRollback();
    } else if (m_phaseTicks == terminateAfterTicks) {
        m_trial.signalLauncher(SIGTERM);
    } else if (m_phaseTicks == killAfterTicks) {
        m_trial.signalLauncher(SIGKILL);
    } else if (m_phaseTicks >= giveUpStopAfterTicks) {
        qCWarning(logInstall) << "the new launcher does not end: the rollback is left to the first launcher start"
                              << "once it has ended";
        finish();
    }
}

void TrialWatch::awaitRollback(const InstallTrial::Look &look)
{
    if (look.stage != InstallTrial::Stage::OnTrial && look.stage != InstallTrial::Stage::Installing) {
        // A launcher that confirmed just before the rollback keeps the new version: nothing failed.
        if (look.stage == InstallTrial::Stage::Confirmed && m_afterRollback == AfterRollback::StartPreviousVersion)
            m_failure.reset();
        startPreviousVersion();
    } else if (m_phaseTicks >= giveUpRollbackAfterTicks) {
        qCWarning(logInstall) << "the rollback has not finished: the launcher's start-up recovery finishes it";
        startPreviousVersion();
    }
}

void TrialWatch::rollBack(const char *reason, FailureEvent::Reason code, const InstallTrial::Look &look)
{
    m_timeUpTimer.setEnabled(false);
    m_failure = Failure{FailureEvent::Outcome::RolledBack, code};
    qCWarning(logInstall).noquote() << "version" << m_version << reason << "- the previous version goes back";
    if (m_quitGate.takePendingQuit()) {
        stop();
        return;
    }
    m_view.showStep(UpdaterView::Step::RollingBack);
    if (!launcherRuns(look)) {
        runRollback();
        return;
    }
    enterPhase(Phase::StoppingLauncher);
    askLauncherToQuit();
}

void TrialWatch::askLauncherToQuit()
{
    // A window is asked first, so that the browser closes its files; a launcher without one (or one
    // that does not answer) is terminated.
    if (const auto window = m_desktop.findWindowByTitle(Rendezvous::launcherTitlePrefix)) {
        qCInfo(logInstall) << "asking the new launcher to quit";
        m_desktop.postQuitRequest(window);
    } else {
        m_trial.signalLauncher(SIGTERM);
    }
}

void TrialWatch::runRollback()
{
    if (m_quitGate.takePendingQuit()) {
        stop();
        return;
    }
    const QString script = m_programFolder + Rendezvous::installScriptName;
    qCInfo(logInstall).noquote() << "starting" << script << "--roll-back";
    m_starter.start(QStringLiteral("/bin/sh"), {script, QStringLiteral("--roll-back")});
    enterPhase(Phase::RollingBack);
}

void TrialWatch::startPreviousVersion()
{
    m_pollTimer.setEnabled(false);
    if (m_quitGate.takePendingQuit()) {
        stop();
        return;
    }
    if (m_afterRollback == AfterRollback::LeaveStopped) {
        qCInfo(logInstall) << "the previous version is back; it starts with the user's next start";
        finish();
        return;
    }
    // Whatever the folder holds now: the previous version, or the new one when it confirmed its start
    // just before the rollback.
    const QString launcher = m_programFolder + QStringLiteral("zav");
    qCInfo(logInstall).noquote() << "starting the launcher" << launcher << "again";
    m_starter.start(launcher);
    finish();
}
