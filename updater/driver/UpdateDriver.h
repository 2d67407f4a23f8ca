#pragma once

#include "loop/BackgroundJob.h"
#include "loop/MainLoop.h"
#include "loop/Timer.h"
#include "driver/InstallTrial.h"
#include "driver/TrialWatch.h"
#include "driver/UpdaterView.h"
#include "rollout/OfferRule.h"

#include <QString>

#include <functional>

class Desktop;
class HttpClient;
class OutcomeReport;
class PackageSource;
class ProcessStarter;
class QuitGate;
class Scheduler;
struct HttpResponse;

// The update, top to bottom: ask the update server whether another version is published; offer it;
// on the button, download and verify the package, ask the launcher to quit, start the installer
// script and, 7 s later, the launcher again; then the trial watch decides how the install ends, and
// the program ends with it. A chain of timers on the main thread, so that ending the main loop at any
// point stops every later step; the manifest request and the download run elsewhere and each end
// comes back as one call. Where the update stands is one stage value, which every step reads. Before
// a step starts something, a quit request that already waits wins over it (the quit gate).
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
        OfferRule offerRule = {};          // the policy's pin and block, this desk's place in a phased release
        OutcomeReport *report = nullptr;   // told of a rollback or a failed install; none: not told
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
    // Closing the window ends the program in any stage; no later step runs.
    void onWindowClosed() override;
    void onFailureMessageClosed() override;

private:
    enum class Stage {
        Checking,           // the manifest request is under way
        Unseen,             // nothing on offer now: the window stays unmapped until the program is asked to end
        Offered,            // the offer is shown; the button waits
        Downloading,        // the package arrives; no install tick has come yet
        DownloadingPastDue, // the package arrives and an install tick has come: it installs once verified
        Downloaded,         // the package is verified; the next install tick installs it
        Installing,         // the install script runs; the relaunch waits
        WatchingTrial,      // the new launcher started; the trial watch decides the rest
        FailureShown,       // the download failed and the failure box is open
        Failed,             // the failure box was closed: nothing more happens until the window closes
        Ending,             // the program is ending; nothing more happens
    };

    void downloadPackage(const QString &localFileName);
    void downloadFinished(bool verified, const QString &refusal);
    void onInstallDue();
    void install();
    void onRelaunchDue();
    // Every way the program ends: no step runs afterwards.
    void endProgramNow();
    // The program's own end (nothing to offer, the trial over): a report on its way is let arrive.
    void endProgramWhenSettled();
    void onTrialOver();
    // A quit request that already waits wins over the step about to start something.
    bool quitWins();

    UpdaterView &m_view;
    QuitGate &m_quitGate;
    HttpClient &m_http;
    PackageSource &m_packages;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    InstallTrial &m_trial;
    QString m_programFolder;
    QString m_manifestUrl;
    OfferRule m_offerRule;
    OutcomeReport *m_report;
    std::function<void()> m_endProgram;

    const QString m_localVersion; // as installed when the driver was made
    const QString m_failedVersion; // rolled back here before: never offered again
    QString m_packageUrl;
    QString m_signature;
    QString m_version; // the version on offer, which the package must be signed as
    Stage m_stage = Stage::Checking;
    bool m_endRequested = false;
    Timer m_installTimer;
    Timer m_relaunchTimer;
    TrialWatch m_trialWatch;
    BackgroundJob m_manifestRequest;
};
