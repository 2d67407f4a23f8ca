#include "app/LauncherApp.h"

#include "startup/EngineSetup.h"
#include "browser/ExtraCaTrust.h"
#include "startup/LauncherTheme.h"
#include "ui/MessageBox.h"
#include "net/ProxyCredentialStore.h"
#include "config/ProgramFolder.h"
#include "Rendezvous.h"
#include "startup/RenderingPath.h"
#include "portal/UserLocale.h"

#include <QApplication>
#include <QWebEngineProfile>

namespace {
// What must be settled before the engine starts with the profile: the drawing path, the look, the
// title of message boxes, and that the window alone decides when the program ends.
QWebEngineProfile *prepareEngine(QApplication &application, const QString &programFolder)
{
    RenderingPath::select();
    LauncherTheme::apply(application);
    QCoreApplication::setApplicationName(Rendezvous::launcherApplicationName);
    // The window closes through its own sequence and ends the loop itself.
    application.setQuitOnLastWindowClosed(false);
    return EngineSetup::createProfile(programFolder);
}
} // namespace

LauncherApp::LauncherApp(QApplication &application, const Endpoints &endpoints)
    : m_programFolder(ProgramFolder::path()),
      m_settingsPath(ProgramFolder::filePath(Rendezvous::settingsFileName)),
      m_portalSelection(m_scheduler, m_portalProbe, endpoints, [] { return userLocaleName(); }),
      m_profile(prepareEngine(application, m_programFolder)),
      m_navigationGuard(NavigationPolicy(NavigationPolicy::trustedHosts(endpoints)), m_starter),
      m_proxyLogin(&m_window),
      m_engine(m_scheduler, m_profile.get(), m_window.browserPanel(), LauncherController::loaderPageUrl(m_programFolder),
               m_navigationGuard),
      m_geometryWindow(m_window),
      m_geometry(m_geometryWindow, m_settingsPath),
      m_documentDownloader(m_scheduler),
      m_printHandoff(m_scheduler, m_quitGate, m_documentDownloader, m_starter, *this, m_clock, m_programFolder),
      m_bridge(*this, endpoints.printBaseUrl),
      m_pageEvents(m_bridge),
      m_controller(m_window, m_engine, *this, m_scheduler, m_quitGate, m_desktop, m_starter, m_programFolder)
{
    // The servers are probed while the window and the loader page come up; what the selection shows
    // and loads waits for the selection delay after the loader page. Not before the engine has
    // started: its start keeps both processor cores of a small machine busy, and probes running
    // alongside it slowed it down as much as they took themselves.
    m_portalSelection.start();

    m_engine.setCertificateVerifier(ExtraCaTrust::fromEnvironment().check());
    connectProxyLogin();
    m_engine.setLifecycleHandler(&m_controller);
    m_engine.setPageHandler(&m_pageEvents);
    m_window.setController(&m_controller);
    m_window.setClosedHandler([] { QCoreApplication::exit(0); });
}

// A proxy that asks for a login gets the one in the proxy variables, else the user's; the updater
// gets the user's through its environment, never on its command line, and so starts once the user
// has answered.
void LauncherApp::connectProxyLogin()
{
    m_engine.setProxyLoginHandler([this](const QString &proxyHost, const QString &requestUrl,
                                         QAuthenticator *authenticator) {
        switch (m_proxyLogin.answer(proxyHost, requestUrl, authenticator)) {
        case EngineProxyLogin::Outcome::NotAsked:
            break;
        case EngineProxyLogin::Outcome::LoginGiven:
            m_controller.onProxyLoginAnswered(LauncherController::ProxyLoginAnswer::LoginGiven);
            break;
        case EngineProxyLogin::Outcome::Cancelled:
            m_controller.onProxyLoginAnswered(LauncherController::ProxyLoginAnswer::Cancelled);
            break;
        }
    });
    const QString updaterProgram = m_programFolder + QStringLiteral("update");
    m_starter.setEnvironmentAdjust([updaterProgram](const QString &program, QProcessEnvironment &environment) {
        if (program == updaterProgram)
            ProxyCredentialStore::instance().addTo(environment);
    });
}

LauncherApp::~LauncherApp()
{
    // What they still hold points at the window and the engine, which go first.
    m_portalSelection.cancel();
    m_engine.setLifecycleHandler(nullptr);
    m_engine.setPageHandler(nullptr);
    m_window.setController(nullptr);
}

int LauncherApp::run()
{
    m_controller.start();
    m_window.show();
    return QApplication::exec();
}

void LauncherApp::readSettingsAndSize()
{
    m_installedVersion = InstalledVersion::read(m_settingsPath);
    m_geometry.sizeFromSettings();
}

void LauncherApp::onWindowResized()
{
    if (!m_geometry.onResized())
        m_window.showErrorReport(m_geometry.error());
}

void LauncherApp::onWindowMoved()
{
    if (!m_geometry.onMoved())
        m_window.showErrorReport(m_geometry.error());
}

void LauncherApp::selectPortal()
{
    // Page events wait for the login page: the loader page's load end comes after the selection.
    m_pageEvents.hold();
    m_portalSelection.deliverTo(*this);
}

void LauncherApp::cancelTransfers()
{
    m_portalSelection.cancel();
    m_printHandoff.cancel();
}

bool LauncherApp::isAskingForProxyLogin() const
{
    return m_proxyLogin.isAsking();
}

void LauncherApp::onCaption(const QString &caption)
{
    m_window.setCaption(caption);
}

void LauncherApp::onPortalChosen(const QString &base, const QString &loginUrl)
{
    m_portalBase = base;
    m_engine.load(loginUrl);
    m_pageEvents.release();
}

void LauncherApp::setCaption(const QString &caption)
{
    m_window.setCaption(caption);
}

BrowserFrame *LauncherApp::mainFrame()
{
    return m_engine.mainFrame();
}

void LauncherApp::load(const QString &url)
{
    m_engine.load(url);
}

void LauncherApp::printDocument(const QString &documentUrl, const QString &localName)
{
    m_printHandoff.printRequested(documentUrl, localName);
}

void LauncherApp::showMessage(const QString &text)
{
    MessageBox::show(QMessageBox::NoIcon, text, &m_window);
}
