#pragma once

#include "MainLoop.h"
#include "Timer.h"

#include <QString>

#include <functional>

class Desktop;
class PackageSource;
class ProcessStarter;
class Scheduler;
class UpdaterView;

// What the offer's button starts: download and verify the package, ask the launcher to quit, start
// the installer script and, 7 s later, the launcher again; then end. A chain of one-shot timers on the
// main thread, so that ending the main loop at any point stops every later step; the download runs
// elsewhere and its end comes back as one call.
class InstallSequence
{
public:
    InstallSequence(Scheduler &scheduler, UpdaterView &view, PackageSource &packages, Desktop &desktop,
                    ProcessStarter &starter, QString programFolder,
                    std::function<void()> endProgram = [] { MainLoop::requestEnd(); });

    // From the manifest: PackageUrl, the package's signature and the version on offer.
    void setPackage(const QString &url, const QString &signature, const QString &version);

    void onInstallClicked();
    void downloadPackage(const QString &packageUrl, const QString &localFileName);
    void onInstallDue();
    void onRelaunchDue();

    bool downloadOk() const { return m_downloadOk; }
    bool downloadFailed() const { return m_downloadFailed; }
    const Timer &installTimer() const { return m_installTimer; }
    const Timer &relaunchTimer() const { return m_relaunchTimer; }

private:
    void downloadFinished(bool verified, const QString &refusal);

    UpdaterView &m_view;
    PackageSource &m_packages;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    QString m_programFolder;
    std::function<void()> m_endProgram;

    QString m_packageUrl;
    QString m_signature;
    QString m_version;
    bool m_downloadOk = false;
    bool m_downloadFailed = false;
    bool m_downloading = false;
    bool m_tickMissed = false; // the install tick came while the package was still arriving
    Timer m_installTimer;
    Timer m_relaunchTimer;
};
