#pragma once

#include "net/HttpClient.h"
#include "download/PackageDownload.h"
#include "desktop/ProcessStarter.h"
#include "loop/QtScheduler.h"
#include "desktop/QuitRequestGate.h"
#include "driver/UpdateDriver.h"
#include "install/InstallFolder.h"
#include "rollout/FailureReport.h"
#include "rollout/OfferRule.h"
#include "ui/UpdaterWindow.h"
#include "desktop/X11Desktop.h"

#include <QString>

class QApplication;

// The updater's parts: the update driver, the offer window it drives, and what both use. Made once
// the application object exists and the set-up has been checked.
class UpdaterApp
{
public:
    // Prepares the application object (name, theme, no quit on the last window), makes its stages,
    // starts the update check and runs the main loop. A failure while making them is reported
    // in a box and ends the program with 1.
    // phase: Skipped for "update --now", which takes a phased release at once.
    static int run(QApplication &application, const QString &manifestUrl,
                   OfferRule::Phase phase = OfferRule::Phase::Honoured);

    UpdaterApp(const UpdaterApp &) = delete;
    UpdaterApp &operator=(const UpdaterApp &) = delete;

private:
    UpdaterApp(const QString &manifestUrl, OfferRule::Phase phase);

    int run();

    QtScheduler m_scheduler;
    const QString m_stateFolder; // this desk's id and its kept reports
    const QString m_deskId;      // empty when none could be kept
    FailureReport m_report;
    QuitRequestGate m_quitGate; // installs the quit request filter before the window exists
    HttpClient m_http;
    PackageDownload m_packages;
    X11Desktop m_desktop;
    DetachedProcessStarter m_starter;
    InstallFolder m_installFolder;
    UpdaterWindow m_window;
    UpdateDriver m_driver;
};
