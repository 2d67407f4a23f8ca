/*
 * Brings the updater up and runs it to its end. The static run() prepares the application object,
 * then builds a temporary UpdaterApp that lives until the main loop returns. Its constructor wires
 * the parts together, and the member run() sends reports, makes the update check and enters the
 * loop. An exception on the way becomes a message box and exit status 1.
 */
#include "app/UpdaterApp.h"

#include "loop/MainLoop.h"
#include "ui/MessageBox.h"
#include "download/Minisign.h"
#include "config/ProgramFolder.h"
#include "Rendezvous.h"
#include "ui/Theme.h"
#include "download/UpdaterClientOptions.h"
#include "config/InstalledVersion.h"
#include "config/Policy.h"
#include "install/InstallJournal.h"
#include "log/LogCategories.h"
#include "rollout/DeskBucket.h"
#include "rollout/DeskId.h"

#include <QApplication>

#include <exception>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's initializer where it is used.
static void applyTheme(QApplication &app)
{
    // Registers the compiled-in files, so it must come before the style sheet is looked up under
    // ":/".
    Q_INIT_RESOURCE(updater);
    Theme::apply(app, QStringLiteral(":/theme/tablet-light.qss"));
}

namespace {
// Failing to keep an id is not fatal: the reason is logged, and the empty id travels on to the
// report and the offer rule.
QString keptDeskId(const QString &stateFolder)
{
    QString error;
    const QString id = DeskId::loadOrMake(stateFolder, &error);
    if (id.isEmpty())
        qCWarning(logUpdateCheck).noquote()
            << QStringLiteral("this desk has no id (%1): it takes a phased release only once it is open to every desk")
                   .arg(error);
    return id;
}

// An empty id is passed on as no bucket at all, instead of hashing the empty text into one that
// all such desks would share.
OfferRule offerRule(const Policy &policy, const QString &deskId, OfferRule::Phase phase)
{
    return OfferRule(policy.pinnedVersion(), policy.blockedVersions(),
                     deskId.isEmpty() ? std::nullopt : std::optional<int>(DeskBucket::of(deskId)), phase);
}
} // namespace

int UpdaterApp::run(QApplication &application, const QString &manifestUrl, OfferRule::Phase phase)
{
    QApplication::setApplicationName(Rendezvous::updaterApplicationName);
    // Closing the window ends the program through its close handler, message boxes never do.
    QApplication::setQuitOnLastWindowClosed(false);
    applyTheme(application);
    // The temporary is destroyed during unwinding, so the window and the other parts are gone
    // before the error box opens.
    try {
        return UpdaterApp(manifestUrl, phase).run();
    } catch (const std::exception &error) {
        // The application's standard error report: the text with a full stop.
        QString text = QString::fromLocal8Bit(error.what());
        // "Disk full" is shown as "Disk full.", and a text that already ends with a full stop
        // stays as it is.
        if (!text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        MessageBox::show(QMessageBox::Critical, text);
        return 1;
    }
}

// Members are made in the order the header declares them, whatever this list says. The desk id
// needs the state folder, the report needs both, and the driver comes last because it is handed
// nearly all the others.
UpdaterApp::UpdaterApp(const QString &manifestUrl, OfferRule::Phase phase)
    : m_stateFolder(DeskId::folder()),
      m_deskId(keptDeskId(m_stateFolder)),
      m_report(m_scheduler, Policy::load().reportUrl(), m_stateFolder, m_deskId, ProgramFolder::path()),
      m_http(updaterClientOptions()),
      m_packages(m_scheduler, m_http, Minisign::trustedKey()),
      m_installFolder(m_starter, ProgramFolder::path()),
      m_window(m_scheduler),
      m_driver(m_window, {m_scheduler, m_quitGate, m_http, m_packages, m_desktop, m_starter, m_installFolder,
                          ProgramFolder::path(), manifestUrl, offerRule(Policy::load(), m_deskId, phase), &m_report})
{
    m_window.setEventHandler(&m_driver);
}

int UpdaterApp::run()
{
    m_report.sendKept();
    // Folder and file name are joined as they stand, so the folder path has to end with a slash.
    m_report.reportUnseenRollback(
        InstalledVersion::read(ProgramFolder::path() + Rendezvous::settingsFileName).text(),
        InstallJournal(ProgramFolder::path()).failedVersion());
    m_driver.checkForUpdate();
    // An end requested before the loop runs would be forgotten by exec(): take it here.
    if (MainLoop::ending())
        return 0;
    return QApplication::exec();
}
