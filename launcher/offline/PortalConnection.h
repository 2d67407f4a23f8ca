#pragma once

#include "browser/BrowserEngine.h"
#include "bridge/PortalPages.h"
#include "offline/NetworkReturnWatch.h"
#include "offline/RetrySchedule.h"
#include "portal/PortalOpening.h"
#include "portal/PortalSelectionEvents.h"
#include "window/WindowClosingListener.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class OfflinePage;
class PageEventGate;
class PortalSelectionRunner;
class Scheduler;
class WindowCaption;

// The way to the portal: once the window is ready, the selection's choice opens its login page. When
// that page cannot be reached, the launcher's offline page shows instead, and the selection runs
// again after growing pauses, at the page's button, or as soon as the network comes back; a portal
// page that arrives ends the pauses' growth. Page events pass on to the gate in front of the page
// bridge, but for the chosen page's network failure, which the offline page answers. Main thread only.
class PortalConnection : public PortalOpening,
                         public PortalSelectionEvents,
                         public PageEvents,
                         public PortalPages,
                         public WindowClosingListener
{
public:
    PortalConnection(Scheduler &scheduler, PortalSelectionRunner &selection, OfflinePage &offlinePage,
                     BrowserEngine &engine, WindowCaption &caption, PageEventGate &pages);
    ~PortalConnection() override;

    PortalConnection(const PortalConnection &) = delete;
    PortalConnection &operator=(const PortalConnection &) = delete;

    // PortalOpening: page events wait for the login page, since the loader page's load end comes after
    // the selection.
    void selectPortal() override;

    // PortalSelectionEvents
    void onCaption(const QString &caption) override;
    void onPortalChosen(const PortalChoice &choice) override;

    // PageEvents
    void onConsoleMessage(const QString &message) override;
    void onLoadFinished(const std::optional<QString> &mainFrameUrl) override;
    void onNetworkFailure(const std::optional<QString> &mainFrameUrl, const QString &failedUrl) override;

    // PortalPages
    QString baseUrl() const override { return m_portalBase; }
    bool isOfflinePage(const QString &url) const override;
    void retryConnection() override;

    // WindowClosingListener: no selection, try or offline page after this.
    void onWindowClosing() override;

private:
    // No server can be reached: the offline page shows and the next try waits.
    void showOfflinePage();
    void tryAgainNow();

    PortalSelectionRunner &m_selection;
    OfflinePage &m_offlinePage;
    BrowserEngine &m_engine;
    WindowCaption &m_caption;
    PageEventGate &m_pages;
    RetrySchedule m_retries;
    // Made once the launcher is first offline: asking the desktop takes a moment.
    std::unique_ptr<NetworkReturnWatch> m_networkWatch;

    // The portal base chosen for this run; never stored.
    QString m_portalBase;
    // The login page the selection chose, and the hosts it tried on the way.
    QString m_chosenLoginUrl;
    QStringList m_triedHosts;
    // The offline page was asked for and no server has answered since.
    bool m_offline = false;
    bool m_closing = false;
};
