#pragma once

#include "loop/BackgroundJob.h"
#include "print/DocumentDownloader.h"
#include "net/HttpClient.h"

class Scheduler;

// Downloads over HTTP(S) with certificates validated and redirects followed, on a worker. The body goes
// to a temporary file beside the target, which replaces the target only once the whole body has
// arrived with a success status, so a broken or cancelled transfer never leaves a truncated document
// under its name.
class CurlDocumentDownloader : public DocumentDownloader
{
public:
    explicit CurlDocumentDownloader(Scheduler &scheduler);

    void start(const QString &url, const QString &targetPath, Done done) override;
    void cancel() override;

    // Redirects followed, an error status is a failure, no overall time limit.
    static HttpClientOptions clientOptions();
    // The transfer itself, on the calling thread.
    static Result download(HttpClient &client, const QString &url, const QString &targetPath,
                           const HttpClient::CancelFlag *cancelled = nullptr);

    // Spaces and letters outside ASCII in url are percent-encoded (as UTF-8); what is already
    // valid in a URL stays as it is.
    static QByteArray encodedUrl(const QString &url);

private:
    BackgroundJob m_job;
};
