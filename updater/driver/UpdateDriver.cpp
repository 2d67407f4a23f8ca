#include "driver/UpdateDriver.h"

#include "desktop/Desktop.h"
#include "net/HttpClient.h"
#include "config/InstalledVersion.h"
#include "log/LogCategories.h"
#include "download/PackageSource.h"
#include "desktop/ProcessStarter.h"
#include "loop/HoldPoint.h"
#include "loop/QuitGate.h"
#include "log/Redaction.h"
#include "Rendezvous.h"
#include "check/FailedVersion.h"
#include "check/UpdateCheck.h"
#include "driver/InstallTrial.h"
#include "rollout/OutcomeReport.h"

namespace {
constexpr int installTickMs = 1000;
constexpr int relaunchMs = 7000;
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
      m_offerRule(parts.offerRule),
      m_report(parts.report),
      m_endProgram(std::move(endProgram)),
      m_localVersion(InstalledVersion::read(m_programFolder + Rendezvous::settingsFileName).text()),
      m_failedVersion(FailedVersion::read(m_programFolder)),
      m_installTimer(parts.scheduler, installTickMs, [this] { onInstallDue(); }),
      m_relaunchTimer(parts.scheduler, relaunchMs, [this] { onRelaunchDue(); }),
      m_trialWatch({parts.scheduler, parts.quitGate, parts.desktop, parts.starter, parts.trial, view,
                    parts.programFolder},
                   [this] { onTrialOver(); }),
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
    if (m_stage != Stage::Checking)
        return;
    UpdateCheck::Result check = UpdateCheck::evaluate(response, m_localVersion, m_failedVersion);
    if (check.outcome == UpdateCheck::Outcome::Offer) {
        const OfferRule::Decision decision = m_offerRule.decide(check.version, m_localVersion, check.rollout);
        qCInfo(logUpdateCheck).noquote() << decision.reason;
        if (!decision.offered)
            check.outcome = UpdateCheck::Outcome::End;
    }
    switch (check.outcome) {
    case UpdateCheck::Outcome::End:
        endProgramWhenSettled();
        break;
    case UpdateCheck::Outcome::WaitUnseen:
        m_stage = Stage::Unseen;
        break;
    case UpdateCheck::Outcome::Offer:
        // A quit request that arrived with the answer is taken before the offer is ever mapped.
        if (quitWins())
            break;
        m_packageUrl = check.packageUrl;
        m_signature = check.signature;
        m_version = check.version;
        m_stage = Stage::Offered;
        m_view.showOffer();
        break;
    }
}

void UpdateDriver::onInstallClicked()
{
    if (m_stage != Stage::Offered)
        return; // the button is off from the first click on
    // Enabled with the download: its ticks wait for the package to be verified.
    m_installTimer.setEnabled(true);
    m_view.setButtonEnabled(false);
    downloadPackage(QStringLiteral("update.zip"));
}

void UpdateDriver::onWindowClosed()
{
    endProgramNow();
}

void UpdateDriver::onFailureMessageClosed()
{
    // The window stays, its button off, until the user closes it.
    if (m_stage == Stage::FailureShown)
        m_stage = Stage::Failed;
}

void UpdateDriver::endProgramWhenSettled()
{
    if (!m_report) {
        endProgramNow();
        return;
    }
    // No step runs meanwhile; closing the window still ends the program at once.
    m_stage = Stage::Ending;
    m_installTimer.setEnabled(false);
    m_relaunchTimer.setEnabled(false);
    m_trialWatch.stop();
    m_report->whenSettled([this] {
        if (!m_endRequested)
            endProgramNow();
    });
}

void UpdateDriver::onTrialOver()
{
    if (const auto &failure = m_trialWatch.failure(); failure && m_report)
        m_report->report(failure->outcome, failure->reason, m_localVersion, m_version);
    endProgramWhenSettled();
}

void UpdateDriver::endProgramNow()
{
    m_endRequested = true;
    m_stage = Stage::Ending;
    m_installTimer.setEnabled(false);
    m_relaunchTimer.setEnabled(false);
    m_trialWatch.stop();
    m_endProgram();
}

bool UpdateDriver::quitWins()
{
    if (!m_quitGate.takePendingQuit())
        return false;
    m_stage = Stage::Ending;
    return true;
}

void UpdateDriver::downloadPackage(const QString &localFileName)
{
    m_stage = Stage::Downloading;
    m_view.showStep(UpdaterView::Step::Downloading);
    qCInfo(logDownload).noquote() << "downloading version" << m_version << "from" << Redaction::url(m_packageUrl);
    m_packages.fetch(
        m_packageUrl, m_signature, m_version, m_programFolder + localFileName,
        [this](bool verified, const QString &refusal) { downloadFinished(verified, refusal); },
        [this](qint64 received, qint64 total) { m_view.setProgress(received, total); });
}

void UpdateDriver::downloadFinished(bool verified, const QString &refusal)
{
    if (m_stage != Stage::Downloading && m_stage != Stage::DownloadingPastDue)
        return;
    if (verified) {
        const bool tickCame = m_stage == Stage::DownloadingPastDue;
        m_stage = Stage::Downloaded;
        // A tick that came while the package was arriving installs now, as an overdue tick would.
        if (tickCame)
            onInstallDue();
        return;
    }
    // Stopped before the box opens, so no install step can run behind it.
    m_installTimer.setEnabled(false);
    m_stage = Stage::FailureShown;
    // A package that is not the one on offer says so where the user looks.
    if (!refusal.isEmpty())
        m_view.showRefusal(refusal);
    m_view.showFailureMessage();
}

void UpdateDriver::onInstallDue()
{
    switch (m_stage) {
    case Stage::Downloading:
        m_stage = Stage::DownloadingPastDue;
        break;
    case Stage::Downloaded:
        install();
        break;
    default:
        break;
    }
}

void UpdateDriver::install()
{
    m_installTimer.setEnabled(false);
    HoldPoint::reach("install-tick");
    if (quitWins())
        return;
    m_stage = Stage::Installing;
    m_view.showStep(UpdaterView::Step::Installing);
    if (const auto launcher = m_desktop.findWindowByTitle(Rendezvous::launcherTitlePrefix)) {
        qCInfo(logInstall) << "asking the launcher to quit";
        m_desktop.postQuitRequest(launcher);
    } else {
        qCInfo(logInstall) << "no launcher window to ask to quit";
    }
    // Through the shell by full path: the script needs no execute bit. The replaced version is kept
    // until the new one has started: the trial lasts from now until its end after the relaunch.
    const QString script = m_programFolder + Rendezvous::installScriptName;
    const QString trialSeconds = QString::number((relaunchMs + TrialWatch::trialMs) / 1000);
    qCInfo(logInstall).noquote() << "version" << m_version << "goes in: starting" << script << "--trial" << trialSeconds;
    m_starter.start(QStringLiteral("/bin/sh"), {script, QStringLiteral("--trial"), trialSeconds, m_version});
    m_relaunchTimer.setEnabled(true);
    HoldPoint::reach("relaunch-wait");
}

void UpdateDriver::onRelaunchDue()
{
    m_relaunchTimer.setEnabled(false);
    if (m_stage != Stage::Installing || quitWins())
        return;
    m_stage = Stage::WatchingTrial;
    // The button stays off: another install during the trial would lose the way back.
    m_view.showStep(UpdaterView::Step::Launching);
    const QString launcher = m_programFolder + QStringLiteral("zav");
    qCInfo(logInstall).noquote() << "starting the launcher" << launcher << "- version" << m_version
                                 << "must show a page within" << TrialWatch::trialMs / 1000 << "s";
    m_trial.startLauncher(launcher);
    m_trialWatch.start(m_version, m_localVersion);
    HoldPoint::reach("trial-watch");
}
