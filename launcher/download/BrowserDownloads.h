#pragma once

#include "browser/PageFeature.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>

class DownloadNotice;
class ProcessStarter;
class QWebEngineDownloadRequest;
class QWebEngineProfile;

// Files the window's pages offer (an attachment, a blob: or data: link, a link with the download
// attribute) saved into the user's download folder, under a safe name of their own, and the notice
// at the bottom of the window that tells how each goes. Only pages of the portal's trusted hosts may
// save files; a download is never opened but on the user's click, and then by the desktop's handler.
class BrowserDownloads : public QObject, public PageFeature
{
public:
    using PageTrust = std::function<bool(const QUrl &pageUrl)>;

    // policyFolder: the policy's [browser] download_folder, when it sets one. The starter runs
    // xdg-open in the user's environment.
    BrowserDownloads(ProcessStarter &starter, PageTrust trustsPage, std::optional<QString> policyFolder);
    ~BrowserDownloads() override;

    // The profile's downloads come here; it must outlive nothing of this object's but its requests.
    void watch(QWebEngineProfile &profile);

    // PageFeature: the notice lies over the view's host panel.
    void attach(QWebEnginePage &page, QWebEngineView &view) override;

private:
    struct Download
    {
        QPointer<QWebEngineDownloadRequest> request;
        QString folder;
        QString name;     // the safe name it is meant to get
        QString partPath; // where the bytes go until it is complete
        QString shownSource;
        bool ended = false;
    };

    void onRequested(QWebEngineDownloadRequest *request);
    void onStateChanged(quint32 id);
    void onProgress(quint32 id);
    void complete(Download &download);
    void fail(Download &download, const QString &reason);
    void openWithDesktop(const QString &path);

    ProcessStarter &m_starter;
    PageTrust m_trustsPage;
    std::optional<QString> m_policyFolder;
    QPointer<DownloadNotice> m_notice;
    std::map<quint32, Download> m_downloads;
    // The download whose progress the notice shows: the latest to start.
    quint32 m_shown = 0;
};
