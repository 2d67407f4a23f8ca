/*
 * Takes each download the engine offers from request to saved file. onRequested() refuses it, or
 * points it at a part file in the chosen folder and accepts it; the request's signals then lead
 * through onProgress() to the notice and through onStateChanged() to complete() or fail(), which
 * give the file its name or remove it. State is kept in m_downloads by the engine's download id,
 * and the signal handlers look the entry up afresh rather than hold on to a request, which may be
 * gone. Once ended is set, later signals for that entry are ignored.
 */
#include "download/BrowserDownloads.h"

#include "desktop/ProcessStarter.h"
#include "download/DownloadFileName.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotice.h"
#include "download/DownloadedFile.h"
#include "log/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
// What the log may show of an address: scheme and host, never the path or query (they can carry
// tokens and personal data).
QString shownTarget(const QUrl &url)
{
    // A data: or blob: address has no host, so only its scheme is shown: data:text/plain,abc
    // becomes data: in the log.
    return url.host().isEmpty() ? url.scheme() + QLatin1Char(':') : url.scheme() + QStringLiteral("://") + url.host();
}
} // namespace

BrowserDownloads::BrowserDownloads(ProcessStarter &starter, PageTrust trustsPage, std::optional<QString> policyFolder)
    : m_starter(starter), m_trustsPage(std::move(trustsPage)), m_policyFolder(std::move(policyFolder))
{
}

BrowserDownloads::~BrowserDownloads()
{
    // The launcher closes with downloads still running: nothing half-written stays behind.
    for (auto &[id, download] : m_downloads) {
        if (download.ended)
            continue;
        // Disconnected first, since cancel() changes the state and would otherwise lead into
        // fail() and the notice while this object is being destroyed.
        if (download.request) {
            download.request->disconnect(this);
            download.request->cancel();
        }
        DownloadedFile::discard(download.partPath);
        qCInfo(logFileDownload, "download %u of %s cut short by the launcher's end", id, qPrintable(download.name));
    }
}

void BrowserDownloads::watch(QWebEngineProfile &profile)
{
    // Answered in the signal itself: the engine drops a request that nobody accepted once it returns.
    connect(&profile, &QWebEngineProfile::downloadRequested, this, &BrowserDownloads::onRequested);
}

void BrowserDownloads::attach(QWebEnginePage &, QWebEngineView &view)
{
    // One notice serves every download, made for the first view that has a parent. Without it
    // downloads still run, as each use checks m_notice, which turns null when the parent deletes
    // the notice.
    if (!m_notice && view.parentWidget())
        m_notice = new DownloadNotice(view.parentWidget());
}

void BrowserDownloads::onRequested(QWebEngineDownloadRequest *request)
{
    const quint32 id = request->id();
    const QUrl pageUrl = request->page() ? request->page()->url() : QUrl();
    const QString source = shownTarget(request->url());
    if (request->isSavePageDownload() || !m_trustsPage(pageUrl)) {
        qCInfo(logFileDownload, "refusing download %u from %s: its page %s is not a trusted one", id,
               qPrintable(source), qPrintable(shownTarget(pageUrl)));
        request->cancel();
        return;
    }

    QString suggested = request->suggestedFileName();
    if (suggested.isEmpty())
        suggested = request->downloadFileName();
    // The suggestion comes from the server or the page; only its cleaned form goes on to the log,
    // the notice and the disk.
    const QString name = DownloadFileName::safe(suggested);

    const DownloadFolder::Choice folder = DownloadFolder::forUser(m_policyFolder);
    if (!folder.note.isEmpty())
        qCWarning(logFileDownload, "%s", qPrintable(folder.note));
    // mkpath() also succeeds for a folder that exists already, so the right to write is asked
    // separately. Refusing here tells the user at once rather than after the transfer.
    if (!QDir().mkpath(folder.path) || !QFileInfo(folder.path).isWritable()) {
        qCWarning(logFileDownload, "refusing download %u of %s: the download folder %s cannot be written", id,
                  qPrintable(name), qPrintable(folder.path));
        request->cancel();
        if (m_notice)
            m_notice->showFailed(DownloadNotice::unsavedText(name));
        return;
    }

    // The engine asks again for a download it resumes after a broken connection: it goes on into
    // the same part file.
    const auto known = m_downloads.find(id);
    // An ended entry with the same id counts as a new download: its part file is already settled
    // or discarded, so the entry is built afresh.
    const bool resumed = known != m_downloads.end() && !known->second.ended;
    Download download;
    if (resumed) {
        // A resumed download keeps its first folder, name and part path, even if this request
        // suggests another name.
        download = known->second;
        if (download.request && download.request != request)
            download.request->disconnect(this);
    } else {
        download.folder = folder.path;
        download.name = name;
        download.partPath = folder.path + QLatin1Char('/') + DownloadedFile::partName(id);
        download.shownSource = source;
    }
    // The same request object still has its connections; making them again would run each handler
    // twice per signal.
    const bool connected = resumed && download.request == request;
    download.request = request;
    // The engine takes the directory and file name only before accept(), so both are set first.
    // The entry also goes into the map before it, so that a signal raised by accept() finds it.
    request->setDownloadDirectory(download.folder);
    request->setDownloadFileName(QFileInfo(download.partPath).fileName());
    m_downloads[id] = download;
    // Takes the progress display over from any download still running; that one goes on, and its
    // end is still announced.
    m_shown = id;

    if (!connected) {
        connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, id] { onProgress(id); });
        connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, [this, id] { onProgress(id); });
        connect(request, &QWebEngineDownloadRequest::stateChanged, this, [this, id] { onStateChanged(id); });
    }
    qCInfo(logFileDownload, "download %u of %s from %s into %s%s", id, qPrintable(download.name),
           qPrintable(download.shownSource), qPrintable(download.folder), resumed ? " (resumed)" : "");
    request->accept();
    onProgress(id);
}

void BrowserDownloads::onProgress(quint32 id)
{
    const auto it = m_downloads.find(id);
    if (it == m_downloads.end() || it->second.ended || !it->second.request || id != m_shown || !m_notice)
        return;
    const Download &download = it->second;
    m_notice->showProgress(download.name, download.request->receivedBytes(), download.request->totalBytes());
}

void BrowserDownloads::onStateChanged(quint32 id)
{
    const auto it = m_downloads.find(id);
    if (it == m_downloads.end() || it->second.ended || !it->second.request)
        return;
    Download &download = it->second;
    switch (download.request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        complete(download);
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        fail(download, QStringLiteral("cancelled"));
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        fail(download, download.request->interruptReasonString());
        break;
    // Neither state ends the download; byte counts arrive through their own signals.
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
        break;
    }
}

void BrowserDownloads::complete(Download &download)
{
    download.ended = true;
    const QString finalPath = DownloadedFile::settle(download.partPath, download.folder, download.name);
    if (finalPath.isEmpty()) {
        DownloadedFile::discard(download.partPath);
        qCWarning(logFileDownload, "download of %s could not be given its name in %s", qPrintable(download.name),
                  qPrintable(download.folder));
        if (m_notice)
            m_notice->showFailed(DownloadNotice::unsavedText(download.name));
        return;
    }
    const QString finalName = QFileInfo(finalPath).fileName();
    qCInfo(logFileDownload, "saved %s from %s as %s (%lld bytes)", qPrintable(download.name),
           qPrintable(download.shownSource), qPrintable(finalName), QFileInfo(finalPath).size());
    if (m_notice) {
        // The actions run on a later click, when the entry may have been replaced, so they hold
        // copies of the paths.
        const QString folder = download.folder;
        m_notice->showDone(finalName, [this, finalPath] { openWithDesktop(finalPath); },
                           [this, folder] { openWithDesktop(folder); });
    }
}

void BrowserDownloads::fail(Download &download, const QString &reason)
{
    // Set before cancel() below, whose state change would otherwise come back through
    // onStateChanged() and fail the download a second time.
    download.ended = true;
    // An interrupted download stays resumable in the engine and keeps its file: end it for good.
    if (download.request && download.request->state() == QWebEngineDownloadRequest::DownloadInterrupted)
        download.request->cancel();
    DownloadedFile::discard(download.partPath);
    qCWarning(logFileDownload, "download of %s from %s failed (%s); its partial file is removed",
              qPrintable(download.name), qPrintable(download.shownSource), qPrintable(reason));
    if (m_notice)
        m_notice->showFailed(DownloadNotice::cutText(download.name));
}

void BrowserDownloads::openWithDesktop(const QString &path)
{
    // One argument, no shell: the name cannot become an option or a command. Never a name that
    // begins with "-": ours are absolute paths.
    qCInfo(logFileDownload, "opening %s with the desktop's handler on the user's click",
           qPrintable(QFileInfo(path).fileName()));
    m_starter.start(QStringLiteral("xdg-open"), {path});
}
