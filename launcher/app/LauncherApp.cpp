#include "app/LauncherApp.h"

#include "startup/EngineSetup.h"
#include "browser/ExtraCaTrust.h"
#include "LauncherTexts.h"
#include "log/LogCategories.h"
#include "loop/MainLoop.h"
#include "startup/LauncherTheme.h"
#include "ui/MessageBox.h"
#include "net/ProxyCredentialStore.h"
#include "config/ProgramFolder.h"
#include "Rendezvous.h"
#include "startup/RenderingPath.h"
#include "portal/UserLocale.h"

#include <QApplication>
#include <QUrl>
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
      // Beside the engine's storage: the program folder is the launcher's own and writable.
      m_offlinePage(m_programFolder + QStringLiteral("appdata/offline.html")),
      m_retries(m_scheduler, [this] { m_portalSelection.selectAgain(); }),
      m_profile(prepareEngine(application, m_programFolder)),
      m_navigationGuard(NavigationPolicy(NavigationPolicy::trustedHosts(endpoints)), m_starter),
      m_proxyLogin(&m_window),
      m_engine(m_scheduler, m_profile.get(), m_window.browserPanel(),
               LocalFileGate(QStringList{LauncherController::loaderPageUrl(m_programFolder), m_offlinePage.url()}),
               m_navigationGuard),
      m_geometryWindow(m_window),
      m_geometry(m_geometryWindow, m_settingsPath),
      m_documentDownloader(m_scheduler),
      m_printHandoff(m_scheduler, m_quitGate, m_documentDownloader, m_starter, *this, m_clock, m_programFolder),
      m_bridge(*this, endpoints.printBaseUrl),
      m_pageEvents(m_bridge),
      m_controller(m_window, m_engine, *this, m_scheduler, m_quitGate, m_desktop, m_starter, m_programFolder),
      m_updateTrial(m_scheduler, m_programFolder),
      m_startConfirmation(m_updateTrial, LauncherController::loaderPageUrl(m_programFolder),
                          [this] { m_controller.releaseUpdaterStart(); })
{
    if (m_startConfirmation.awaited())
        m_controller.holdUpdaterStart();

    // The servers are probed while the window and the loader page come up; what the selection shows
    // and loads waits for the selection delay after the loader page. Not before the engine has
    // started: its start keeps both processor cores of a small machine busy, and probes running
    // alongside it slowed it down as much as they took themselves.
    m_portalSelection.start();

    m_engine.setCertificateVerifier(ExtraCaTrust::fromEnvironment().check());
    connectProxyLogin();
    m_engine.setLifecycleHandler(&m_controller);
    m_engine.setPageHandler(this);
    m_window.setController(&m_controller);
    m_window.setClosedHandler([] { MainLoop::requestEnd(0); });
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
    const int status = QApplication::exec();
    qCInfo(logStartup) << "the launcher ends with status" << status;
    return status;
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

void LauncherApp::onWindowClosing()
{
    m_closing = true;
    m_portalSelection.cancel();
    m_retries.cancel();
    m_printHandoff.cancel();
    m_startConfirmation.onWindowClosing();
}

bool LauncherApp::isAskingForProxyLogin() const
{
    return m_proxyLogin.isAsking();
}

void LauncherApp::onCaption(const QString &caption)
{
    // While the offline page shows, the tries in the background leave the caption as it is.
    if (!m_offline)
        m_window.setCaption(caption);
}

void LauncherApp::onPortalChosen(const PortalChoice &choice)
{
    m_portalBase = choice.base;
    m_triedHosts = choice.triedHosts;
    const QString chosenHost = QUrl(choice.base).host();
    if (!chosenHost.isEmpty() && !m_triedHosts.contains(chosenHost))
        m_triedHosts << chosenHost;
    // A try that reached no server leaves the offline page where it is. Otherwise the chosen page is
    // loaded, even when no server answered the probes: a proxy that wants a login answers the browser,
    // not the probes, and a page that cannot be reached brings the offline page (onNetworkFailure).
    if (m_offline && !choice.anyServerAnswered) {
        showOfflinePage();
        return;
    }
    m_offline = false;
    m_chosenLoginUrl = choice.loginUrl;
    m_engine.load(choice.loginUrl);
    m_pageEvents.release();
}

void LauncherApp::onConsoleMessage(const QString &message)
{
    m_pageEvents.onConsoleMessage(message);
}

void LauncherApp::onLoadFinished(const std::optional<QString> &mainFrameUrl)
{
    if (mainFrameUrl && !m_offline && !m_offlinePage.isShownAt(*mainFrameUrl))
        m_retries.reset();
    // The one place where the launcher learns that a page has loaded: an update on trial is confirmed
    // here, by any page shown, the offline page included.
    m_startConfirmation.onPageLoadFinished(mainFrameUrl, m_window.isVisible() ? StartConfirmation::Window::Shown
                                                                              : StartConfirmation::Window::NotShown);
    m_pageEvents.onLoadFinished(mainFrameUrl);
}

void LauncherApp::onNetworkFailure(const std::optional<QString> &mainFrameUrl, const QString &failedUrl)
{
    const QUrl failed = QUrl(failedUrl).adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    const QUrl chosen = QUrl(m_chosenLoginUrl).adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    if (m_closing || m_chosenLoginUrl.isEmpty() || failed != chosen) {
        // Any other page: the engine's own error page, as before.
        m_pageEvents.onNetworkFailure(mainFrameUrl, failedUrl);
        return;
    }
    qCInfo(logSelection).noquote() << "the login page at" << failed.host() << "could not be reached";
    showOfflinePage();
}

void LauncherApp::showOfflinePage()
{
    if (m_closing)
        return;
    m_offline = true;
    const int pauseMs = m_retries.tryFailed();
    if (!m_networkWatch)
        m_networkWatch = std::make_unique<NetworkReturnWatch>([this] { tryAgainNow(); });
    m_window.setCaption(LauncherTexts::noConnectionCaption);
    qCInfo(logSelection) << "offline; the servers are tried again in" << pauseMs / 1000 << "s";
    // Without the page the window keeps what it shows, and the tries go on all the same.
    if (m_offlinePage.write(m_triedHosts, pauseMs / 1000))
        m_engine.load(m_offlinePage.url());
    else
        qCWarning(logSelection).noquote() << "the offline page could not be written to" << m_offlinePage.filePath();
}

void LauncherApp::tryAgainNow()
{
    if (m_offline && m_retries.tryNow())
        qCInfo(logSelection) << "trying the servers again now";
}

void LauncherApp::retryConnection()
{
    tryAgainNow();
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
