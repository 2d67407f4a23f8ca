#pragma once

#include "net/ProxyRoute.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Settings of one HTTP client. Every client validates certificates against the system's authorities
// plus those of the PEM file named by ZAV_CA_BUNDLE, and speaks TLS 1.2 or later only.
struct HttpClientOptions
{
    enum class Redirects { Refuse, Follow };
    enum class StatusCheck { None, Require2xx };
    enum class Cookies { Ignore, KeepInMemory };
    enum class ProxyUse { Decided, Direct };

    Redirects redirects = Redirects::Refuse;
    int maxRedirects = 5;          // with Follow: one more redirect than this fails the request
    StatusCheck statusCheck = StatusCheck::None;
    Cookies cookies = Cookies::Ignore;
    long connectTimeoutMs = 60000; // 0: no limit of our own
    long idleTimeoutMs = 60000;    // a transfer that receives nothing for this long fails; 0: no limit
    QByteArray userAgent;          // empty: libcurl sends none
    qint64 maxBodyBytes = 64 * 1024 * 1024; // without a sink: a larger body fails the request instead
                                            // of exhausting memory
    long receiveBufferBytes = 0;   // libcurl's receive buffer, up to 10 MiB; 0: its default (16 KiB)
    // Decided: the way the process's ProxyRouter gives for each request, the next one when a proxy
    // refuses the connection. Direct: never a proxy (the PAC file itself).
    ProxyUse proxyUse = ProxyUse::Decided;
};

struct HttpResponse
{
    bool ok = false;           // false: the request failed (see error); status, headers, body may be partial.
                               // With Redirects::Refuse a 3xx answer fails, with Require2xx any other.
    QString error;             // why it failed, for logs and tests
    long status = 0;           // last HTTP status received, 0 when none
    QByteArray contentType;    // value of the last response's Content-Type header, as received
    QByteArray body;           // empty when a sink received the body
    // Header fields of the last response, names in lower case, values trimmed, in the order received.
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first field of that name (lower case), empty when there is none.
    QByteArray header(const QByteArray &lowerCaseName) const;
};

// HTTP GET (and a POST of a small body) over libcurl on the calling thread: it returns when the transfer has ended, so the window's
// thread never calls it (transfers run on a worker, see BackgroundJob). One client keeps its cookies
// (when asked) for its whole life; one request at a time. Each request goes the way the process's
// ProxyRouter decides for its URL (the first one under a PAC file may wait while it is fetched).
class HttpClient
{
public:
    explicit HttpClient(HttpClientOptions options);
    ~HttpClient();

    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Stops a request within a tenth of a second of turning true; the request then fails.
    using CancelFlag = std::atomic<bool>;
    // Bytes received so far and the whole body's size (0 while it is not known).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    HttpResponse get(const QByteArray &url, const CancelFlag *cancelled = nullptr);
    // Streams the body to sink as it arrives; sink returns false to abort the transfer (then the
    // request fails).
    using Sink = std::function<bool(const char *data, size_t size)>;
    HttpResponse get(const QByteArray &url, const Sink &sink, const CancelFlag *cancelled = nullptr,
                     const Progress &progress = {});

    // Sees status and header fields once, before the first body byte reaches the sink (or at the end
    // when the answer has no body); false aborts the transfer (the request then fails). Answers that
    // the options refuse never reach it.
    using HeadCheck = std::function<bool(const HttpResponse &head)>;
    struct Request
    {
        QByteArray url;
        QList<QByteArray> headers; // extra request header lines, "Name: value"
        Sink sink;                 // none: the body is kept in the response
        Progress progress;
        HeadCheck headCheck;
        const CancelFlag *cancelled = nullptr;
        // Not null: the request is a POST of these bytes (name their type in headers).
        QByteArray postBody;
    };
    HttpResponse get(const Request &request);

    const HttpClientOptions &options() const { return m_options; }

private:
    // Loads libcurl and sets the handles up on the first request; an error fails every request.
    void prepare();
    int perform();
    // One attempt over one route; false when the route's proxy could not be reached at all, so the
    // next route may be tried.
    bool attempt(const Request &request, const ProxyRoute *route, bool routeFixed, HttpResponse &response);

    HttpClientOptions m_options;
    struct Private;
    std::unique_ptr<Private> d;
};
