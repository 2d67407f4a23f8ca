#pragma once

#include "browser/BrowserEngine.h"
#include "browser/LocalFileGate.h"
#include "loop/Timer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>

#include <functional>
#include <memory>
#include <vector>

class LauncherPage;
class NavigationGuard;
class PageFeature;
class ProxyLoginAnswerer;
class RendererEvents;
class LauncherWebView;
class QWebEngineCertificateError;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWidget;
class Scheduler;

// The embedded browser over Qt WebEngine, shown in the host panel it is given. Every event reaches its
// handler as one call posted through the scheduler, so a handler never runs inside the engine's own
// signal, the events keep the order in which the engine raised them, and none runs once the main
// loop is ending.
class QtBrowserEngine : public QObject, public BrowserEngine
{
public:
    // Decides on a server certificate from an authority the engine does not know.
    using CertificateVerifier = std::function<bool(const QList<QSslCertificate> &chain, const QString &host)>;

    // The profile and the navigation guard must outlive this object; the host panel is destroyed by
    // destroyHostPanel(). The local-file gate names the launcher's own pages, the only local pages the
    // browser may open; the guard decides which sites the window shows.
    QtBrowserEngine(Scheduler &scheduler, QWebEngineProfile *profile, QWidget *hostPanel,
                    const LocalFileGate &localFileGate, NavigationGuard &navigationGuard, QObject *parent = nullptr);
    ~QtBrowserEngine() override;

    void setCertificateVerifier(CertificateVerifier verifier) { m_certificateVerifier = std::move(verifier); }
    // Must outlive this object; without one every proxy login request is refused.
    void setProxyLoginAnswerer(ProxyLoginAnswerer *answerer) { m_proxyLoginAnswerer = answerer; }
    // Learns of the renderer's ends while the browser runs; without one the window stays as the
    // renderer left it.
    void setRendererHandler(RendererEvents *events) { m_rendererEvents = events; }
    // Each is attached to the page the browser is made with; it must outlive this object.
    void addPageFeature(PageFeature *feature) { m_pageFeatures.push_back(feature); }

    void setLifecycleHandler(BrowserLifecycleEvents *events) override { m_lifecycle = events; }
    void setPageHandler(PageEvents *events) override { m_pageEvents = events; }
    bool createBrowser() override;
    bool isInitialized() const override { return m_initialized; }
    void load(const QString &url) override;
    void closeBrowser() override;
    BrowserFrame *mainFrame() override;
    void destroyHostPanel() override;

private:
    enum class State { NoBrowser, Creating, Running, Closing, Closed };
    class PageFrame;

    void later(std::function<void()> work);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void reportLoadFinished();
    void reportNetworkFailure(const QString &failedUrl);
    void onConsoleMessage(const QString &message, int line, const QString &sourceId);
    void onCertificateError(const QWebEngineCertificateError &error);
    void onRenderProcessTerminated(int status, int exitCode);
    void trimHeap();
    void onLocalLoadEnded();

    Scheduler &m_scheduler;
    QWebEngineProfile *m_profile;
    QPointer<QWidget> m_panel;
    const LocalFileGate m_localFileGate;
    NavigationGuard &m_navigationGuard;
    // The sub-frame load report's text, secret to this run (see frameLoadScript).
    const QString m_frameLoadMessage;
    QPointer<LauncherWebView> m_view;
    QPointer<LauncherPage> m_page;
    std::unique_ptr<PageFrame> m_frame;
    BrowserLifecycleEvents *m_lifecycle = nullptr;
    PageEvents *m_pageEvents = nullptr;
    CertificateVerifier m_certificateVerifier;
    ProxyLoginAnswerer *m_proxyLoginAnswerer = nullptr;
    RendererEvents *m_rendererEvents = nullptr;
    std::vector<PageFeature *> m_pageFeatures;
    State m_state = State::NoBrowser;
    bool m_initialized = false;
    Timer m_heapTrimTimer;
    // A load of one of our local pages has been asked for and has not ended; m_heldLoad waits for it.
    bool m_localLoadUnderway = false;
    QString m_heldLoad;
    Timer m_localLoadLimitTimer;
};
