#pragma once

#include "DocumentDownloader.h"
#include "HttpClient.h"

// Downloads over HTTP(S) with certificates validated and redirects followed. The body goes to a
// temporary file beside the target, which replaces the target only once the whole body has arrived
// with a success status, so a broken transfer never leaves a truncated document under its name.
class CurlDocumentDownloader : public DocumentDownloader
{
public:
    CurlDocumentDownloader();

    Result download(const QString &url, const QString &targetPath) override;

    // Spaces and letters outside ASCII in url are percent-encoded (as UTF-8); what is already
    // valid in a URL stays as it is.
    static QByteArray encodedUrl(const QString &url);

private:
    HttpClient m_client;
};
