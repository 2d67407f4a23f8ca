#include "CaBundle.h"
#include "Endpoints.h"
#include "FolderLock.h"
#include "HttpClient.h"
#include "LogCategories.h"
#include "LogHandler.h"
#include "MainLoop.h"
#include "MessageBox.h"
#include "Minisign.h"
#include "PackageDownload.h"
#include "Policy.h"
#include "ProcessStarter.h"
#include "ProgramFolder.h"
#include "QtScheduler.h"
#include "QuitRequestFilter.h"
#include "Rendezvous.h"
#include "SessionPlatform.h"
#include "StartupError.h"
#include "Theme.h"
#include "UpdateGate.h"
#include "UpdaterClientOptions.h"
#include "UpdaterWindow.h"
#include "X11Desktop.h"

#include <QApplication>

#include <cstdio>
#include <exception>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's initializer where it is used.
static void applyTheme(QApplication &app)
{
    Q_INIT_RESOURCE(updater);
    Theme::apply(app, QStringLiteral(":/theme/tablet-light.qss"));
}

namespace {

// The application's standard error report: the text with a full stop.
void reportError(const std::exception &error)
{
    QString text = QString::fromLocal8Bit(error.what());
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    MessageBox::show(QMessageBox::Critical, text);
}
} // namespace

int main(int argc, char *argv[])
{
    // Support reads what the updater decided in update.log, beside the install script's lines.
    LogHandler::install(Rendezvous::updaterApplicationName, ProgramFolder::filePath(QStringLiteral("update.log")));
    // Our window must be an X11 window for the launcher to find and ask to quit, Wayland session or not.
    SessionPlatform::selectBeforeApplication();

    // The administrator's policy comes before the user's settings, and may leave nothing to do.
    const Policy policy = Policy::load();
    for (const QString &line : policy.logLines())
        qCInfo(logPolicy).noquote() << line;
    policy.applyEndpoints();
    const QString folder = ProgramFolder::path();
    if (const QString why = UpdateGate::reasonToStay(policy, folder, UpdateGate::accessTo(folder)); !why.isEmpty()) {
        qCInfo(logUpdateCheck).noquote() << why;
        return 0;
    }

    // A misconfigured deployment is refused rather than sent elsewhere. Checked before the application
    // object exists, which needs a display: without one the message still reaches standard error.
    const Endpoints::Loaded endpoints = Endpoints::load(Endpoints::Program::Updater);
    QString setupError = endpoints.ok() ? Minisign::checkTrustedKeys(Minisign::trustedKey()) : endpoints.message;
    if (setupError.isEmpty())
        setupError = CaBundle::check();
    setupError = policy.attribute(setupError);
    if (!setupError.isEmpty()) {
        StartupError::report(argc > 0 ? argv[0] : nullptr, Rendezvous::updaterApplicationName, setupError, setupError);
        return 2;
    }

    // One updater per program folder, so one folder never has two downloads into one partial file.
    const FolderLock updaterLock(ProgramFolder::filePath(Rendezvous::updaterLockFileName), 0);
    if (updaterLock.outcome() == FolderLock::Outcome::Taken) {
        std::fprintf(stderr, "update: an updater already runs from this folder\n");
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(Rendezvous::updaterApplicationName);
    // Closing the window ends the program through its close handler, message boxes never do.
    QApplication::setQuitOnLastWindowClosed(false);
    applyTheme(app);
    QuitRequestFilter::install();


    QtScheduler scheduler;
    HttpClient http(updaterClientOptions());
    PackageDownload packages(scheduler, http, Minisign::trustedKey());
    X11Desktop desktop;
    DetachedProcessStarter starter;

    try {
        UpdaterWindow offerWindow({scheduler, http, packages, desktop, starter, ProgramFolder::path()},
                                  endpoints.values.updateManifestUrl);
        offerWindow.checkForUpdate();
        // An end requested before the loop runs would be forgotten by exec(): take it here.
        if (MainLoop::ending())
            return 0;
        return app.exec();
    } catch (const std::exception &error) {
        reportError(error);
        return 1;
    }
}
