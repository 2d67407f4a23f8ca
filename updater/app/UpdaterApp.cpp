#include "app/UpdaterApp.h"

#include "loop/MainLoop.h"
#include "ui/MessageBox.h"
#include "download/Minisign.h"
#include "config/ProgramFolder.h"
#include "Rendezvous.h"
#include "ui/Theme.h"
#include "download/UpdaterClientOptions.h"

#include <QApplication>

#include <exception>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's initializer where it is used.
static void applyTheme(QApplication &app)
{
    Q_INIT_RESOURCE(updater);
    Theme::apply(app, QStringLiteral(":/theme/tablet-light.qss"));
}

int UpdaterApp::run(QApplication &application, const QString &manifestUrl)
{
    QApplication::setApplicationName(Rendezvous::updaterApplicationName);
    // Closing the window ends the program through its close handler, message boxes never do.
    QApplication::setQuitOnLastWindowClosed(false);
    applyTheme(application);
    try {
        return UpdaterApp(manifestUrl).run();
    } catch (const std::exception &error) {
        // The application's standard error report: the text with a full stop.
        QString text = QString::fromLocal8Bit(error.what());
        if (!text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        MessageBox::show(QMessageBox::Critical, text);
        return 1;
    }
}

UpdaterApp::UpdaterApp(const QString &manifestUrl)
    : m_http(updaterClientOptions()),
      m_packages(m_scheduler, m_http, Minisign::trustedKey()),
      m_installFolder(m_starter, ProgramFolder::path()),
      m_window(m_scheduler),
      m_driver(m_window, {m_scheduler, m_quitGate, m_http, m_packages, m_desktop, m_starter, m_installFolder,
                          ProgramFolder::path(), manifestUrl})
{
    m_window.setEventHandler(&m_driver);
}

int UpdaterApp::run()
{
    m_driver.checkForUpdate();
    // An end requested before the loop runs would be forgotten by exec(): take it here.
    if (MainLoop::ending())
        return 0;
    return QApplication::exec();
}
