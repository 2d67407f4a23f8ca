#include "browser/QtBrowserEngine.h"

#include "browser/LauncherPage.h"
#include "browser/LauncherWebView.h"
#include "browser/LoadFailure.h"
#include "browser/NavigationGuard.h"
#include "browser/PageFeature.h"
#include "browser/ProxyLoginAnswerer.h"
#include "browser/RendererEvents.h"
#include "log/LogCategories.h"
#include "loop/Scheduler.h"

#include <QAuthenticator>
#include <QVBoxLayout>
#include <QRandomGenerator>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <malloc.h>

#include <utility>

namespace {
// Long enough for a page's follow-up requests and first frames to have come and gone.
constexpr int heapTrimDelayMs = 1000;
// Our local pages load in milliseconds; a load held behind one goes ahead after this at the latest.
constexpr int localLoadLimitMs = 3000;

// Qt reports only the main frame's load ends. This script, in a world of its own that page scripts
// cannot reach, reports each sub-frame's through the console. A page can log any text under any
// source name (a "//# sourceURL=" comment names its source), so the report carries a secret made
// for this run that only this script holds; a console line without it is the page's own.
const QString frameLoadScriptName = QStringLiteral("zav-frame-load");
const QString frameLoadSource = QStringLiteral("userscript:") + frameLoadScriptName;

QString newFrameLoadMessage()
{
    // 128 bits from the system's generator: not guessable within a run.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return QStringLiteral("zav:frame-load:") + token;
}

QWebEngineScript frameLoadScript(const QString &frameLoadMessage)
{
    QWebEngineScript script;
    script.setName(frameLoadScriptName);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "if (window !== window.top) window.addEventListener('load', function () { console.log('%1'); });")
                             .arg(frameLoadMessage));
    return script;
}

} // namespace

class QtBrowserEngine::PageFrame : public BrowserFrame
{
public:
    explicit PageFrame(QWebEnginePage *page) : m_page(page) {}

    QString url() const override { return m_page ? m_page->url().toString() : QString(); }
    void runJavaScript(const QString &code) override
    {
        if (m_page)
            m_page->runJavaScript(code);
    }

private:
    QPointer<QWebEnginePage> m_page;
};

QtBrowserEngine::QtBrowserEngine(Scheduler &scheduler, QWebEngineProfile *profile, QWidget *hostPanel,
                                 const LocalFileGate &localFileGate, NavigationGuard &navigationGuard, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_profile(profile),
      m_panel(hostPanel),
      m_localFileGate(localFileGate),
      m_navigationGuard(navigationGuard),
      m_frameLoadMessage(newFrameLoadMessage()),
      m_heapTrimTimer(m_scheduler, heapTrimDelayMs),
      m_localLoadLimitTimer(m_scheduler, localLoadLimitMs)
{
    m_heapTrimTimer.setOnTimer([this] { trimHeap(); });
    m_localLoadLimitTimer.setOnTimer([this] { onLocalLoadEnded(); });
}

QtBrowserEngine::~QtBrowserEngine()
{
    // The page must not outlive the handlers it calls, nor the profile.
    delete m_view.data();
}

void QtBrowserEngine::later(std::function<void()> work)
{
    // Dropped when this object is gone by the time the call runs.
    m_scheduler.post([self = QPointer<QtBrowserEngine>(this), work = std::move(work)] {
        if (self)
            work();
    });
}

bool QtBrowserEngine::createBrowser()
{
    if (m_state != State::NoBrowser || !m_panel || !m_profile)
        return false;
    m_state = State::Creating;

    auto *view = new LauncherWebView(m_panel);
    auto *page = new LauncherPage(m_profile, view);
    page->setLocalFileGate(m_localFileGate);
    page->setNavigationGuard(&m_navigationGuard);
    page->scripts().insert(frameLoadScript(m_frameLoadMessage));
    page->setConsoleHandler([this](const QString &message, int line, const QString &sourceId) {
        onConsoleMessage(message, line, sourceId);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, &QtBrowserEngine::onLoadingChanged);
    // A certificate the engine refuses is decided here (see onCertificateError). New windows, tabs and
    // dialogs are never opened: nothing handles their requests, so they fail and the page stays where
    // it is (the main window hosts one browser).
    connect(page, &QWebEnginePage::certificateError, this, &QtBrowserEngine::onCertificateError);
    // The engine does not load the page again by itself: the window would stay dead.
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                onRenderProcessTerminated(int(status), exitCode);
            });
    // Answered in the signal itself: the engine reads the authenticator as soon as it returns.
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &requestUrl, QAuthenticator *authenticator, const QString &proxyHost) {
                if (m_proxyLoginAnswerer)
                    m_proxyLoginAnswerer->answerProxyLogin(proxyHost, requestUrl.toString(), authenticator);
                else
                    *authenticator = QAuthenticator();
            });
    view->setPage(page);
    for (PageFeature *feature : m_pageFeatures)
        feature->attach(*page, *view);

    if (!m_panel->layout()) {
        auto *layout = new QVBoxLayout(m_panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_panel->layout()->addWidget(view);
    m_panel->setFocusProxy(view);
    view->show();

    m_view = view;
    m_page = page;
    m_frame = std::make_unique<PageFrame>(page);
    later([this] {
        if (m_state != State::Creating)
            return;
        m_state = State::Running;
        m_initialized = true;
        if (m_lifecycle)
            m_lifecycle->onBrowserCreated();
    });
    return true;
}

void QtBrowserEngine::load(const QString &url)
{
    if (!m_initialized || !m_page)
        return;
    // A load asked for while one of our local pages is still loading waits for its end. Otherwise the
    // engine reports the two as one load under the local page's address, and a refused second page
    // ends as the local page's success (an error page, no error code): its failure would be lost.
    if (m_localLoadUnderway) {
        m_heldLoad = url;
        m_localLoadLimitTimer.setEnabled(true);
        return;
    }
    const QUrl target(url);
    m_localLoadUnderway = target.isLocalFile();
    m_page->load(target);
}

void QtBrowserEngine::onLocalLoadEnded()
{
    m_localLoadLimitTimer.setEnabled(false);
    m_localLoadUnderway = false;
    if (m_heldLoad.isEmpty())
        return;
    // After the local page's own report, and outside the engine's signal.
    later([this, url = std::exchange(m_heldLoad, QString())] { load(url); });
}

void QtBrowserEngine::closeBrowser()
{
    // Closing never asks the page (no unload prompts): the page simply goes with its view.
    if (!m_initialized || m_state != State::Running)
        return;
    m_state = State::Closing;
    m_heldLoad.clear();
    later([this] {
        m_initialized = false;
        // The host destroys the panel when it is ready; without a host it goes now.
        if (m_lifecycle)
            m_lifecycle->onBrowserClosing();
        else
            destroyHostPanel();
    });
}

void QtBrowserEngine::onRenderProcessTerminated(int status, int exitCode)
{
    RendererEvents::Ending ending = RendererEvents::Ending::Abnormal;
    switch (QWebEnginePage::RenderProcessTerminationStatus(status)) {
    case QWebEnginePage::NormalTerminationStatus:
        ending = RendererEvents::Ending::Normal;
        break;
    case QWebEnginePage::AbnormalTerminationStatus:
        ending = RendererEvents::Ending::Abnormal;
        break;
    case QWebEnginePage::CrashedTerminationStatus:
        ending = RendererEvents::Ending::Crashed;
        break;
    case QWebEnginePage::KilledTerminationStatus:
        ending = RendererEvents::Ending::Killed;
        break;
    }
    const QString pageUrl = m_page ? m_page->url().toString() : QString();
    later([this, ending, exitCode, pageUrl] {
        // A renderer that goes with the browser's close is no crash of the page.
        if (m_state == State::Running && m_rendererEvents)
            m_rendererEvents->onRendererEnded(ending, exitCode, pageUrl);
    });
}

BrowserFrame *QtBrowserEngine::mainFrame()
{
    return m_page ? m_frame.get() : nullptr;
}

void QtBrowserEngine::destroyHostPanel()
{
    delete m_panel.data();
    if (m_state != State::Closing)
        return;
    m_state = State::Closed;
    later([this] {
        if (m_lifecycle)
            m_lifecycle->onBrowserClosed();
    });
}

void QtBrowserEngine::trimHeap()
{
    m_heapTrimTimer.setEnabled(false);
    // Loading a page frees far more on this thread than it keeps (compositor frames, decoded
    // resources, TLS set-up, the start-up's own work); the C library holds freed memory in its heap
    // until asked, which left the launcher some 30 to 100 MB larger than the pages need.
    malloc_trim(0);
}

void QtBrowserEngine::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    m_heapTrimTimer.setEnabled(true);
    const bool failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    if (failed) {
        // The host alone: the rest of an address may carry a user's data.
        qCInfo(logNavigation, "the page from %s did not load: error %d of domain %d",
               qPrintable(info.url().isLocalFile() ? QStringLiteral("file:") : info.url().host()), info.errorCode(),
               int(info.errorDomain()));
    }
    if (failed && LoadFailure::isRendererGone(info.errorDomain(), info.errorCode())) {
        // Not a page shown (it would confirm a version on trial that cannot show one), nor the
        // network's failure: the renderer's end is reported on its own.
    } else if (failed && LoadFailure::isNetworkFailure(info.errorDomain(), info.errorCode())) {
        reportNetworkFailure(info.url().toString());
    } else {
        reportLoadFinished();
    }
    // A late end of a remote page asked for before the local one does not end the local load.
    if (m_localLoadUnderway && info.url().isLocalFile())
        onLocalLoadEnded();
}

void QtBrowserEngine::reportLoadFinished()
{
    // The URL as it is now: by the time the queued call runs, the page may have moved on.
    std::optional<QString> url;
    if (BrowserFrame *frame = mainFrame())
        url = frame->url();
    later([this, url] {
        if (m_pageEvents)
            m_pageEvents->onLoadFinished(url);
    });
}

void QtBrowserEngine::reportNetworkFailure(const QString &failedUrl)
{
    std::optional<QString> url;
    if (BrowserFrame *frame = mainFrame())
        url = frame->url();
    later([this, url, failedUrl] {
        if (m_pageEvents)
            m_pageEvents->onNetworkFailure(url, failedUrl);
    });
}

void QtBrowserEngine::onConsoleMessage(const QString &message, int, const QString &sourceId)
{
    if (sourceId == frameLoadSource && message == m_frameLoadMessage) {
        reportLoadFinished();
        return;
    }
    later([this, message] {
        if (m_pageEvents)
            m_pageEvents->onConsoleMessage(message);
    });
}

void QtBrowserEngine::onCertificateError(const QWebEngineCertificateError &error)
{
    QWebEngineCertificateError answer = error;
    const bool accept = m_certificateVerifier && error.isOverridable() &&
                        error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
                        m_certificateVerifier(error.certificateChain(), error.url().host());
    if (accept)
        answer.acceptCertificate();
    else
        answer.rejectCertificate();
}
