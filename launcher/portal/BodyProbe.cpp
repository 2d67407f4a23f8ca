/*
 * Fetches a page with the one client it holds and measures the decoded text. The request and the
 * decoding can each fail, and either failure gives an empty optional with body left untouched.
 */
#include "portal/BodyProbe.h"

#include "portal/BodyDecoder.h"
#include "Rendezvous.h"

HttpClientOptions BodyProbe::clientOptions()
{
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Follow;
    options.maxRedirects = 5;
    options.statusCheck = HttpClientOptions::StatusCheck::None;
    options.cookies = HttpClientOptions::Cookies::KeepInMemory;
    options.connectTimeoutMs = 60000;
    options.idleTimeoutMs = 60000;
    options.userAgent = Rendezvous::launcherApplicationName.toUtf8();
    return options;
}

BodyProbe::BodyProbe(HttpClientOptions options)
    : m_client(std::move(options))
{
}

std::optional<int> BodyProbe::probeBodyLength(const QString &url, QString *body)
{
    const HttpResponse response = m_client.get(url.toUtf8(), m_cancelled);
    if (!response.ok)
        return std::nullopt;
    const std::optional<QString> text = BodyDecoder::decode(response.body, response.contentType);
    if (!text)
        return std::nullopt;
    if (body)
        *body = *text;
    // Counts decoded text, not bytes: 100 Cyrillic letters sent as 200 bytes of UTF-8 give 100.
    return int(text->size());
}
