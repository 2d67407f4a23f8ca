/*
 * Decides, once per run, how a trial ends: the first load that counts confirms it, or a window
 * closing earlier marks it. The constructor fixes whether there is a trial at all, and m_sent lets
 * only the first of the two events act.
 */
#include "update/StartConfirmation.h"

#include "log/LogCategories.h"
#include "update/UpdateTrial.h"
#include "update/UpdaterStartHold.h"

#include <QDir>
#include <QUrl>

StartConfirmation::StartConfirmation(UpdateTrial &trial, QStringList provingNothing, UpdaterStartHold &updaterStart)
    : m_trial(trial), m_provingNothing(std::move(provingNothing)), m_updaterStart(updaterStart)
{
    m_awaited = m_trial.isOnTrial();
    if (m_awaited) {
        qCInfo(logStartup) << "this version is on trial after its install: the first page shown confirms it";
        m_updaterStart.holdUpdaterStart();
    }
}

bool StartConfirmation::isSameLocalPage(const QString &url, const QString &pageUrl)
{
    // The loader's address carries a doubled "/" that the engine may or may not keep; the query and
    // fragment do not make another page.
    const QUrl shown(url), page(pageUrl);
    // For example "/opt//a/page.html" and "/opt/a/page.html" both clean to the latter and match.
    return shown.isLocalFile() && page.isLocalFile() &&
           QDir::cleanPath(shown.toLocalFile()) == QDir::cleanPath(page.toLocalFile());
}

void StartConfirmation::onPageLoadFinished(const std::optional<QString> &mainFrameUrl, Window window)
{
    // Returning here leaves m_sent false, so a later load can still confirm.
    if (!m_awaited || m_sent || window != Window::Shown || !mainFrameUrl)
        return;
    const QString &url = *mainFrameUrl;
    if (url.isEmpty() || url == QLatin1String("about:blank"))
        return;
    for (const QString &page : m_provingNothing) {
        if (isSameLocalPage(url, page))
            return;
    }
    // Set before confirm(), whose answer comes later: loads or a close in between must not act
    // again.
    m_sent = true;
    qCInfo(logStartup) << "a page has loaded in the window: confirming the update";
    m_trial.confirm([this] {
        qCInfo(logStartup) << "update confirmed";
        m_updaterStart.releaseUpdaterStart();
    });
}

void StartConfirmation::onWindowClosing()
{
    if (!m_awaited || m_sent)
        return;
    // The updater's start is not released on this path.
    m_sent = true;
    qCInfo(logStartup) << "the window is closed before any page showed: the update's trial ends without a verdict";
    m_trial.markClosedBeforeFirstPage();
}
