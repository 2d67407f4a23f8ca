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
#include "check/UpdateCheck.h"

UpdateDriver::UpdateDriver(UpdaterView &view, const Parts &parts, std::function<void()> endProgram)
    : m_view(view),
      m_quitGate(parts.quitGate),
      m_http(parts.http),
      m_packages(parts.packages),
      m_desktop(parts.desktop),
      m_starter(parts.starter),
      m_programFolder(parts.programFolder),
      m_manifestUrl(parts.manifestUrl),
      m_endProgram(std::move(endProgram)),
      m_localVersion(InstalledVersion::read(m_programFolder + Rendezvous::settingsFileName).text()),
      m_installTimer(parts.scheduler, 1000, [this] { onInstallDue(); }),
      m_relaunchTimer(parts.scheduler, 7000, [this] { onRelaunchDue(); }),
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
    const UpdateCheck::Result check = UpdateCheck::evaluate(response, m_localVersion);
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
    // Through the shell by full path: the script needs no execute bit, and no argument is passed.
    const QString script = m_programFolder + QStringLiteral("unzip.sh");
    qCInfo(logInstall).noquote() << "version" << m_version << "goes in: starting" << script;
    m_starter.start(QStringLiteral("/bin/sh"), {script});
    m_relaunchTimer.setEnabled(true);
}

void UpdateDriver::onRelaunchDue()
{
    m_relaunchTimer.setEnabled(false);
    if (m_quitGate.takePendingQuit())
        return;
    m_view.setButtonEnabled(true);
    m_view.showStep(UpdaterView::Step::Launching);
    const QString launcher = m_programFolder + QStringLiteral("zav");
    qCInfo(logInstall).noquote() << "starting the launcher" << launcher;
    m_starter.start(launcher);
    afterRelaunch();
}

void UpdateDriver::afterRelaunch()
{
    // Nothing watches the relaunched version yet: the updater's work ends with its start.
    m_endProgram();
}
