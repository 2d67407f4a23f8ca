#pragma once

#include "BrowserEngine.h"
#include "QtScheduler.h"
#include "Timer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>

#include <functional>
#include <memory>

class LauncherPage;
class LauncherWebView;
class QWebEngineCertificateError;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWidget;

// The embedded browser over Qt WebEngine, shown in the host panel it is given. Qt raises everything
// on the main thread; the events still reach the handler from queued calls where the engine would
// raise them later (creation, close), so the order of events stays the engine's.
class QtBrowserEngine : public QObject, public BrowserEngine
{
public:
    // Decides on a server certificate from an authority the engine does not know.
    using CertificateVerifier = std::function<bool(const QList<QSslCertificate> &chain, const QString &host)>;

    // The profile must outlive this object; the host panel is destroyed by destroyHostPanel().
    QtBrowserEngine(QWebEngineProfile *profile, QWidget *hostPanel, QObject *parent = nullptr);
    ~QtBrowserEngine() override;

    void setCertificateVerifier(CertificateVerifier verifier) { m_certificateVerifier = std::move(verifier); }

    void setEventHandler(BrowserEngineEvents *events) override { m_events = events; }
    bool CreateBrowser() override;
    bool Initialized() const override { return m_initialized; }
    void LoadURL(const QString &url) override;
    void CloseBrowser(bool force) override;
    void NotifyMoveOrResizeStarted() override;
    void setOsmodalLoop(bool on) override { m_osmodalLoop = on; }
    BrowserFrame *mainFrame() override;
    void destroyHostPanel() override;

    bool osmodalLoop() const { return m_osmodalLoop; }
    LauncherWebView *view() const;

private:
    enum class State { NoBrowser, Creating, Running, Closing, Closed };
    class PageFrame;

    void later(std::function<void()> work);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onConsoleMessage(const QString &message, int line, const QString &sourceId);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onCertificateError(const QWebEngineCertificateError &error);
    void heapTrimTimerTimer();

    QWebEngineProfile *m_profile;
    QPointer<QWidget> m_panel;
    QPointer<LauncherWebView> m_view;
    QPointer<LauncherPage> m_page;
    std::unique_ptr<PageFrame> m_frame;
    BrowserEngineEvents *m_events = nullptr;
    CertificateVerifier m_certificateVerifier;
    State m_state = State::NoBrowser;
    bool m_initialized = false;
    bool m_osmodalLoop = false;
    QtScheduler m_scheduler;
    Timer m_heapTrimTimer;
};
