#include "offline/PortalConnection.h"

#include "LauncherTexts.h"
#include "bridge/PageEventGate.h"
#include "log/LogCategories.h"
#include "offline/OfflinePage.h"
#include "portal/PortalSelectionRunner.h"
#include "window/WindowCaption.h"

#include <QUrl>

PortalConnection::PortalConnection(Scheduler &scheduler, PortalSelectionRunner &selection, OfflinePage &offlinePage,
                                   BrowserEngine &engine, WindowCaption &caption, PageEventGate &pages)
    : m_selection(selection),
      m_offlinePage(offlinePage),
      m_engine(engine),
      m_caption(caption),
      m_pages(pages),
      m_retries(scheduler, [this] { m_selection.selectAgain(); })
{
}

PortalConnection::~PortalConnection()
{
    // What the selection still holds points here.
    m_selection.cancel();
}

void PortalConnection::selectPortal()
{
    m_pages.hold();
    m_selection.deliverTo(*this);
}

void PortalConnection::onCaption(const QString &caption)
{
    // While the offline page shows, the tries in the background leave the caption as it is.
    if (!m_offline)
        m_caption.setCaption(caption);
}

void PortalConnection::onPortalChosen(const PortalChoice &choice)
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
    m_pages.release();
}

void PortalConnection::onConsoleMessage(const QString &message)
{
    m_pages.onConsoleMessage(message);
}

void PortalConnection::onLoadFinished(const std::optional<QString> &mainFrameUrl)
{
    if (mainFrameUrl && !m_offline && !m_offlinePage.isShownAt(*mainFrameUrl))
        m_retries.reset();
    m_pages.onLoadFinished(mainFrameUrl);
}

void PortalConnection::onNetworkFailure(const std::optional<QString> &mainFrameUrl, const QString &failedUrl)
{
    const QUrl failed = QUrl(failedUrl).adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    const QUrl chosen = QUrl(m_chosenLoginUrl).adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
    if (m_closing || m_chosenLoginUrl.isEmpty() || failed != chosen) {
        // Any other page: the engine's own error page, as before.
        m_pages.onNetworkFailure(mainFrameUrl, failedUrl);
        return;
    }
    qCInfo(logSelection).noquote() << "the login page at" << failed.host() << "could not be reached";
    showOfflinePage();
}

bool PortalConnection::isOfflinePage(const QString &url) const
{
    return m_offlinePage.isShownAt(url);
}

void PortalConnection::retryConnection()
{
    tryAgainNow();
}

void PortalConnection::onWindowClosing()
{
    m_closing = true;
    m_selection.cancel();
    m_retries.cancel();
}

void PortalConnection::showOfflinePage()
{
    if (m_closing)
        return;
    m_offline = true;
    const int pauseMs = m_retries.tryFailed();
    if (!m_networkWatch)
        m_networkWatch = std::make_unique<NetworkReturnWatch>([this] { tryAgainNow(); });
    m_caption.setCaption(LauncherTexts::noConnectionCaption);
    qCInfo(logSelection) << "offline; the servers are tried again in" << pauseMs / 1000 << "s";
    // Without the page the window keeps what it shows, and the tries go on all the same.
    if (m_offlinePage.write(m_triedHosts, pauseMs / 1000))
        m_engine.load(m_offlinePage.url());
    else
        qCWarning(logSelection).noquote() << "the offline page could not be written to" << m_offlinePage.filePath();
}

void PortalConnection::tryAgainNow()
{
    if (m_offline && m_retries.tryNow())
        qCInfo(logSelection) << "trying the servers again now";
}
