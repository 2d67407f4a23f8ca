#pragma once

#include "loop/BackgroundJob.h"
#include "loop/MainLoop.h"
#include "loop/Timer.h"
#include "driver/InstallTrial.h"
#include "driver/UpdaterView.h"

#include <QString>

#include <functional>

class Desktop;
class HttpClient;
class PackageSource;
class ProcessStarter;
class QuitGate;
class Scheduler;
struct HttpResponse;

// The update, top to bottom: ask the update server whether another version is published; offer it;
// on the button, download and verify the package, ask the launcher to quit, start the installer
// script and, 7 s later, the launcher again; then watch the new version's trial: end once its
// launcher has confirmed a healthy start, or, when that launcher ended first or confirmed nothing by
// the trial's deadline (60 s after the relaunch), stop it, have the script put the previous version
// back and start that. A chain of timers on the main thread, so that ending the main loop at any
// point stops every later step; the manifest request and the download run elsewhere and each end
// comes back as one call. Before a step starts something, a quit request that already waits wins over
// it (the quit gate). A quit while the trial is watched leaves it to the launchers: the new one
// confirms it, or the first launcher start after the deadline rolls it back.
class UpdateDriver : public UpdaterViewEvents
{
public:
    struct Parts
    {
        Scheduler &scheduler;
        QuitGate &quitGate;
        HttpClient &http; // the manifest request, made on a worker
        PackageSource &packages;
        Desktop &desktop;
        ProcessStarter &starter;
        InstallTrial &trial;
        QString programFolder; // ends with "/"
        QString manifestUrl;
    };

    UpdateDriver(UpdaterView &view, const Parts &parts,
                 std::function<void()> endProgram = [] { MainLoop::requestEnd(); });

    // Starts the update check, once, before the main loop starts. Its answer ends the program, leaves
    // the window unmapped, or offers the update.
    void checkForUpdate();
    // The manifest request's answer, as the check delivers it on the main thread.
    void onManifestReceived(const HttpResponse &response);

    // UpdaterViewEvents
    void onInstallClicked() override;
    // Closing the window ends the program in any state; no later step runs.
    void onWindowClosed() override;

    void onInstallDue();
    void onRelaunchDue();
    void onTrialPoll();
    void onTrialWaitOver();

    // How long the new version has, from the relaunch, to show a page.
    static constexpr int trialMs = 60000;

    bool downloadOk() const { return m_downloadOk; }
    bool downloadFailed() const { return m_downloadFailed; }
    const Timer &installTimer() const { return m_installTimer; }
    const Timer &relaunchTimer() const { return m_relaunchTimer; }
    const Timer &trialPollTimer() const { return m_trialPollTimer; }

private:
    void downloadPackage(const QString &localFileName);
    void downloadFinished(bool verified, const QString &refusal);
    // The trial's end, each way.
    void watchTrial();
    void rollBack(const char *reason, const InstallTrial::Look &look);
    void stopNewLauncher();
    void runRollback();
    void startPreviousVersion();
    // The updater's work is done, whichever way the trial went.
    void endAfterTrial();

    // What the trial poll does on each tick.
    enum class TrialPhase { Watching, StoppingLauncher, RollingBack };

    UpdaterView &m_view;
    QuitGate &m_quitGate;
    HttpClient &m_http;
    PackageSource &m_packages;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    InstallTrial &m_trial;
    QString m_programFolder;
    QString m_manifestUrl;
    std::function<void()> m_endProgram;

    const QString m_localVersion; // as installed when the driver was made
    const QString m_failedVersion; // rolled back here before: never offered again
    QString m_packageUrl;
    QString m_signature;
    QString m_version; // the version on offer, which the package must be signed as
    bool m_downloadOk = false;
    bool m_downloadFailed = false;
    bool m_downloading = false;
    bool m_tickMissed = false; // the install tick came while the package was still arriving
    Timer m_installTimer;
    Timer m_relaunchTimer;
    Timer m_trialPollTimer;
    Timer m_trialWaitTimer; // the trial's 60 s, for an install that never reached its trial
    TrialPhase m_trialPhase = TrialPhase::Watching;
    bool m_relaunchAfterRollback = true;
    int m_phaseTicks = 0;
    BackgroundJob m_manifestRequest;
};
