#include "InstallSequence.h"

#include "Desktop.h"
#include "LogCategories.h"
#include "PackageSource.h"
#include "ProcessStarter.h"
#include "Redaction.h"
#include "Rendezvous.h"
#include "UpdaterView.h"

InstallSequence::InstallSequence(Scheduler &scheduler, UpdaterView &view, PackageSource &packages,
                                 Desktop &desktop, ProcessStarter &starter, QString programFolder,
                                 std::function<void()> endProgram)
    : m_view(view),
      m_packages(packages),
      m_desktop(desktop),
      m_starter(starter),
      m_programFolder(std::move(programFolder)),
      m_endProgram(std::move(endProgram)),
      m_installTimer(scheduler, 1000, [this] { onInstallDue(); }),
      m_relaunchTimer(scheduler, 7000, [this] { onRelaunchDue(); })
{
}

void InstallSequence::setPackage(const QString &url, const QString &signature, const QString &version)
{
    m_packageUrl = url;
    m_signature = signature;
    m_version = version;
}

void InstallSequence::onInstallClicked()
{
    // Enabled with the download: its ticks wait for the package to be verified.
    m_installTimer.setEnabled(true);
    m_view.setButtonEnabled(false);
    downloadPackage(m_packageUrl, QStringLiteral("update.zip"));
}

void InstallSequence::downloadPackage(const QString &packageUrl, const QString &localFileName)
{
    m_downloadOk = false;
    m_downloadFailed = false;
    m_downloading = true;
    m_tickMissed = false;
    m_view.setStatusText(QStringLiteral("Скачивание..."));
    qCInfo(logDownload).noquote() << "downloading version" << m_version << "from" << Redaction::url(packageUrl);
    m_packages.fetch(
        packageUrl, m_signature, m_version, m_programFolder + localFileName,
        [this](bool verified, const QString &refusal) { downloadFinished(verified, refusal); },
        [this](qint64 received, qint64 total) { m_view.setProgress(received, total); });
}

void InstallSequence::downloadFinished(bool verified, const QString &refusal)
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
        m_view.setStatusText(refusal);
    m_view.showFailureMessage();
    m_downloadFailed = true;
}

void InstallSequence::onInstallDue()
{
    if (m_downloading)
        m_tickMissed = true;
    if (!m_downloadOk || m_downloadFailed)
        return;
    m_installTimer.setEnabled(false);
    // A quit request sent before the tick came due wins over it, whichever the loop saw first.
    if (m_view.takePendingQuitRequest())
        return;
    m_view.setStatusText(QStringLiteral("Установка..."));
    if (const auto launcher = m_desktop.findWindowByTitle(Rendezvous::launcherTitlePrefix)) {
        qCInfo(logInstall) << "asking the launcher to quit";
        m_desktop.postQuitRequest(launcher);
    } else {
        qCInfo(logInstall) << "no launcher window to ask to quit";
    }
    // Through the shell by full path: the script needs no execute bit, and no argument is passed.
    qCInfo(logInstall).noquote() << "version" << m_version << "goes in: starting" << m_programFolder + QStringLiteral("unzip.sh");
    m_starter.start(QStringLiteral("/bin/sh"), {m_programFolder + QStringLiteral("unzip.sh")});
    m_relaunchTimer.setEnabled(true);
}

void InstallSequence::onRelaunchDue()
{
    m_relaunchTimer.setEnabled(false);
    if (m_view.takePendingQuitRequest())
        return;
    m_view.setButtonEnabled(true);
    m_view.setStatusText(QStringLiteral("Запуск..."));
    qCInfo(logInstall).noquote() << "starting the launcher" << m_programFolder + QStringLiteral("zav");
    m_starter.start(m_programFolder + QStringLiteral("zav"));
    m_endProgram();
}
