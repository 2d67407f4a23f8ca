#include "print/CurlDocumentDownloader.h"

#include <QSaveFile>
#include <QUrl>

HttpClientOptions CurlDocumentDownloader::clientOptions()
{
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Follow;
    options.maxRedirects = 10;
    // An error page is not the document.
    options.statusCheck = HttpClientOptions::StatusCheck::Require2xx;
    // No overall limit: a large document may take as long as the host needs. A host that sends
    // nothing at all for a minute is given up, so the window does not hang for good.
    return options;
}

CurlDocumentDownloader::CurlDocumentDownloader(Scheduler &scheduler) : m_job(scheduler) {}

void CurlDocumentDownloader::start(const QString &url, const QString &targetPath, Done done)
{
    m_job.start([url, targetPath, done = std::move(done)](const BackgroundJob::CancelFlag &cancelled) {
        // A client per transfer: a cancelled transfer may still be ending on its own thread.
        HttpClient client(clientOptions());
        const Result result = download(client, url, targetPath, &cancelled);
        return std::function<void()>([done, result] { done(result); });
    });
}

void CurlDocumentDownloader::cancel()
{
    m_job.cancel();
}

QByteArray CurlDocumentDownloader::encodedUrl(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

DocumentDownloader::Result CurlDocumentDownloader::download(HttpClient &client, const QString &url,
                                                            const QString &targetPath,
                                                            const HttpClient::CancelFlag *cancelled)
{
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly))
        return {Outcome::LocalError, QStringLiteral("cannot create a file beside %1: %2").arg(targetPath, file.errorString())};

    bool writeFailed = false;
    const HttpResponse response = client.get(
        encodedUrl(url),
        [&](const char *data, size_t size) {
            if (file.write(data, qint64(size)) == qint64(size))
                return true;
            writeFailed = true;
            return false;
        },
        cancelled);

    if (writeFailed) {
        const QString why = file.errorString();
        file.cancelWriting();
        return {Outcome::LocalError, QStringLiteral("cannot write %1: %2").arg(targetPath, why)};
    }
    if (!response.ok || response.status < 200 || response.status > 299) {
        file.cancelWriting();
        return {Outcome::Unsuccessful, response.error.isEmpty() ? QStringLiteral("status %1").arg(response.status)
                                                                : response.error};
    }
    if (!file.commit())
        return {Outcome::LocalError, QStringLiteral("cannot replace %1: %2").arg(targetPath, file.errorString())};
    return {Outcome::Downloaded, QString()};
}
