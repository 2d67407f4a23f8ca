#pragma once

#include "portal/BodyProber.h"
#include "net/HttpClient.h"

// The launcher's probing client: one for the whole run, so cookies a server sets come back on the
// later probes (the browser has its own). Requests block the calling thread: the selection runs it on
// a worker (PortalSelectionRunner).
class BodyProbe : public BodyProber
{
public:
    // GET, user agent "Kelmora Launcher", 60 s to connect and for each wait for data, at most 5
    // redirects, cookies kept in memory, status codes ignored.
    static HttpClientOptions clientOptions();

    explicit BodyProbe(HttpClientOptions options = clientOptions());

    std::optional<int> probeBodyLength(const QString &url, QString *body) override;

    void setCancelFlag(const std::atomic<bool> *cancelled) override { m_cancelled = cancelled; }

private:
    HttpClient m_client;
    const HttpClient::CancelFlag *m_cancelled = nullptr;
};
