#include "driver/UpdateDriver.h"

#include "desktop/Desktop.h"
#include "net/HttpClient.h"
#include "config/InstalledVersion.h"
#include "log/LogCategories.h"
#include "download/PackageSource.h"
#include "desktop/ProcessStarter.h"
#include "loop/QuitGate.h"
#include "log/Redaction.h"
#include "Rendezvous.h"
#include "check/FailedVersion.h"
#include "check/UpdateCheck.h"
#include "driver/InstallTrial.h"

#include <csignal>

namespace {
constexpr int relaunchMs = 7000;
// How often the trial's marks and the new launcher are looked at, and the steps of stopping it, in
// those ticks: its window is asked to quit, then it is terminated, then killed, then given up on.
constexpr int trialPollMs = 250;
constexpr int terminateAfterTicks = 12;
constexpr int killAfterTicks = 24;
constexpr int giveUpStopAfterTicks = 40;
// The install script's rollback is one rename per file; past this it is left to the launcher's
// start-up recovery.
constexpr int giveUpRollbackAfterTicks = 120;
} // namespace

UpdateDriver::UpdateDriver(UpdaterView &view, const Parts &parts, std::function<void()> endProgram)
    : m_view(view),
      m_quitGate(parts.quitGate),
      m_http(parts.http),
      m_packages(parts.packages),
      m_desktop(parts.desktop),
      m_starter(parts.starter),
      m_trial(parts.trial),
      m_programFolder(parts.programFolder),
      m_manifestUrl(parts.manifestUrl),
      m_endProgram(std::move(endProgram)),
      m_localVersion(InstalledVersion::read(m_programFolder + Rendezvous::settingsFileName).text()),
      m_failedVersion(FailedVersion::read(m_programFolder)),
      m_installTimer(parts.scheduler, 1000, [this] { onInstallDue(); }),
      m_relaunchTimer(parts.scheduler, relaunchMs, [this] { onRelaunchDue(); }),
      m_trialPollTimer(parts.scheduler, trialPollMs, [this] { onTrialPoll(); }),
      m_trialWaitTimer(parts.scheduler, trialMs, [this] { onTrialWaitOver(); }),
      m_manifestRequest(parts.scheduler)
{
}

void UpdateDriver::checkForUpdate()
{
    HttpClient &http = m_http;
    const QByteArray url = m_manifestUrl.toUtf8();
    m_manifestRequest.start([this, &http, url](const BackgroundJob::CancelFlag &cancelled) {
        const HttpResponse response = http.get(url, &cancelled);
        return std::function<void()>([this, response] { onManifestReceived(response); });
    });
}

void UpdateDriver::onManifestReceived(const HttpResponse &response)
{
    const UpdateCheck::Result check = UpdateCheck::evaluate(response, m_localVersion, m_failedVersion);
    switch (check.outcome) {
    case UpdateCheck::Outcome::End:
        m_endProgram();
        break;
    case UpdateCheck::Outcome::WaitUnseen:
        break;
    case UpdateCheck::Outcome::Offer:
        // A quit request that arrived with the answer is taken before the offer is ever mapped.
        if (m_quitGate.takePendingQuit())
            break;
        m_packageUrl = check.packageUrl;
        m_signature = check.signature;
        m_version = check.version;
        m_view.showOffer();
        break;
    }
}

void UpdateDriver::onInstallClicked()
{
    // Enabled with the download: its ticks wait for the package to be verified.
    m_installTimer.setEnabled(true);
    m_view.setButtonEnabled(false);
    downloadPackage(QStringLiteral("update.zip"));
}

void UpdateDriver::onWindowClosed()
{
    m_endProgram();
}

void UpdateDriver::downloadPackage(const QString &localFileName)
{
    m_downloadOk = false;
    m_downloadFailed = false;
    m_downloading = true;
    m_tickMissed = false;
    m_view.showStep(UpdaterView::Step::Downloading);
    qCInfo(logDownload).noquote() << "downloading version" << m_version << "from" << Redaction::url(m_packageUrl);
    m_packages.fetch(
        m_packageUrl, m_signature, m_version, m_programFolder + localFileName,
        [this](bool verified, const QString &refusal) { downloadFinished(verified, refusal); },
        [this](qint64 received, qint64 total) { m_view.setProgress(received, total); });
}

void UpdateDriver::downloadFinished(bool verified, const QString &refusal)
{
    m_downloading = false;
    if (verified) {
        m_downloadOk = true;
        // A tick that came while the package was arriving installs now, as an overdue tick would.
        if (m_tickMissed)
            onInstallDue();
        return;
    }
    // Stopped before the box opens, so no install step can run behind it.
    m_installTimer.setEnabled(false);
    // A package that is not the one on offer says so where the user looks.
    if (!refusal.isEmpty())
        m_view.showRefusal(refusal);
    m_view.showFailureMessage();
    m_downloadFailed = true;
}

void UpdateDriver::onInstallDue()
{
    if (m_downloading)
        m_tickMissed = true;
    if (!m_downloadOk || m_downloadFailed)
        return;
    m_installTimer.setEnabled(false);
    if (m_quitGate.takePendingQuit())
        return;
    m_view.showStep(UpdaterView::Step::Installing);
    if (const auto launcher = m_desktop.findWindowByTitle(Rendezvous::launcherTitlePrefix)) {
        qCInfo(logInstall) << "asking the launcher to quit";
        m_desktop.postQuitRequest(launcher);
    } else {
        qCInfo(logInstall) << "no launcher window to ask to quit";
    }
    // Through the shell by full path: the script needs no execute bit. The replaced version is kept
    // until the new one has started: the trial lasts from now until 60 s after the relaunch.
    const QString script = m_programFolder + Rendezvous::installScriptName;
    const QString trialSeconds = QString::number((relaunchMs + trialMs) / 1000);
    qCInfo(logInstall).noquote() << "version" << m_version << "goes in: starting" << script << "--trial" << trialSeconds;
    m_starter.start(QStringLiteral("/bin/sh"), {script, QStringLiteral("--trial"), trialSeconds, m_version});
    m_relaunchTimer.setEnabled(true);
}

void UpdateDriver::onRelaunchDue()
{
    m_relaunchTimer.setEnabled(false);
    if (m_quitGate.takePendingQuit())
        return;
    // The button stays off: another install during the trial would lose the way back.
    m_view.showStep(UpdaterView::Step::Launching);
    const QString launcher = m_programFolder + QStringLiteral("zav");
    qCInfo(logInstall).noquote() << "starting the launcher" << launcher << "- version" << m_version
                                 << "must show a page within" << trialMs / 1000 << "s";
    m_trial.startLauncher(launcher);
    watchTrial();
}

void UpdateDriver::watchTrial()
{
    m_trialPhase = TrialPhase::Watching;
    m_phaseTicks = 0;
    m_trialPollTimer.setEnabled(true);
    m_trialWaitTimer.setEnabled(true);
}

void UpdateDriver::onTrialWaitOver()
{
    m_trialWaitTimer.setEnabled(false);
    if (m_trialPhase != TrialPhase::Watching || m_trial.look(m_version).stage != InstallTrial::Stage::Installing)
        return; // a trial under way runs to its own deadline, which a slow install moves later
    qCWarning(logInstall).noquote() << "the install of version" << m_version << "has not finished" << trialMs / 1000
                                    << "s after the relaunch: the next launcher start settles it";
    endAfterTrial();
}

void UpdateDriver::onTrialPoll()
{
    const InstallTrial::Look look = m_trial.look(m_version);
    ++m_phaseTicks;
    switch (m_trialPhase) {
    case TrialPhase::Watching:
        switch (look.stage) {
        case InstallTrial::Stage::Installing:
            break;
        case InstallTrial::Stage::NotInstalled:
            qCWarning(logInstall).noquote() << "version" << m_version << "did not go in (see the install script's lines):"
                                            << m_localVersion << "stays";
            endAfterTrial();
            break;
        case InstallTrial::Stage::Confirmed:
            qCInfo(logInstall).noquote() << "version" << m_version << "showed a page: the install is confirmed";
            endAfterTrial();
            break;
        case InstallTrial::Stage::RolledBack:
            qCWarning(logInstall).noquote() << "version" << m_version << "was rolled back by a launcher start";
            endAfterTrial();
            break;
        case InstallTrial::Stage::OnTrial:
            if (look.secondsLeft <= 0) {
                rollBack("showed no page by the end of its trial", look);
            } else if (!look.startedLauncherRuns && !look.folderLauncherRuns) {
                // The user who closed the window wants no window: the previous version is put back but
                // not started.
                m_relaunchAfterRollback = !look.closedEarly;
                rollBack(look.closedEarly ? "was closed by its user before it showed a page" : "ended before it showed a page",
                         look);
            }
            break;
        }
        break;
    case TrialPhase::StoppingLauncher:
        if (!look.startedLauncherRuns && !look.folderLauncherRuns) {
            runRollback();
        } else if (m_phaseTicks == terminateAfterTicks) {
            m_trial.signalLauncher(SIGTERM);
        } else if (m_phaseTicks == killAfterTicks) {
            m_trial.signalLauncher(SIGKILL);
        } else if (m_phaseTicks >= giveUpStopAfterTicks) {
            qCWarning(logInstall) << "the new launcher does not end: the rollback is left to the first launcher start"
                                  << "once it has ended";
            endAfterTrial();
        }
        break;
    case TrialPhase::RollingBack:
        if (look.stage != InstallTrial::Stage::OnTrial && look.stage != InstallTrial::Stage::Installing) {
            startPreviousVersion();
        } else if (m_phaseTicks >= giveUpRollbackAfterTicks) {
            qCWarning(logInstall) << "the rollback has not finished: the launcher's start-up recovery finishes it";
            startPreviousVersion();
        }
        break;
    }
}

void UpdateDriver::rollBack(const char *reason, const InstallTrial::Look &look)
{
    m_trialWaitTimer.setEnabled(false);
    qCWarning(logInstall).noquote() << "version" << m_version << reason << "- the previous version goes back";
    if (m_quitGate.takePendingQuit())
        return;
    m_view.showStep(UpdaterView::Step::RollingBack);
    if (!look.startedLauncherRuns && !look.folderLauncherRuns) {
        runRollback();
        return;
    }
    m_trialPhase = TrialPhase::StoppingLauncher;
    m_phaseTicks = 0;
    stopNewLauncher();
}

void UpdateDriver::stopNewLauncher()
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

void UpdateDriver::runRollback()
{
    if (m_quitGate.takePendingQuit())
        return;
    const QString script = m_programFolder + Rendezvous::installScriptName;
    qCInfo(logInstall).noquote() << "starting" << script << "--roll-back";
    m_starter.start(QStringLiteral("/bin/sh"), {script, QStringLiteral("--roll-back")});
    m_trialPhase = TrialPhase::RollingBack;
    m_phaseTicks = 0;
}

void UpdateDriver::startPreviousVersion()
{
    m_trialPollTimer.setEnabled(false);
    if (m_quitGate.takePendingQuit())
        return;
    if (!m_relaunchAfterRollback) {
        qCInfo(logInstall) << "the previous version is back; it starts with the user's next start";
        endAfterTrial();
        return;
    }
    // Whatever the folder holds now: the previous version, or the new one when it confirmed its start
    // just before the rollback.
    const QString launcher = m_programFolder + QStringLiteral("zav");
    qCInfo(logInstall).noquote() << "starting the launcher" << launcher << "again";
    m_starter.start(launcher);
    endAfterTrial();
}

void UpdateDriver::endAfterTrial()
{
    m_trialPollTimer.setEnabled(false);
    m_trialWaitTimer.setEnabled(false);
    m_endProgram();
}
