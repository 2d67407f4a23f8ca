#include "net/HttpClient.h"

#include "config/CaBundle.h"
#include "net/CurlLibrary.h"
#include "net/ProxyCredentialStore.h"
#include "net/ProxyRouter.h"
#include "net/ProxyVariables.h"
#include "log/LogCategories.h"

#include <curl/curl.h>

#include <chrono>
#include <new>

namespace {
using Clock = std::chrono::steady_clock;

// The system's authorities plus the extra ones, or an error when the extra file is unusable: a
// client must not quietly fall back to the system list when it was told to trust more.
QByteArray trustedAuthorities(QString *error)
{
    const QString extraFile = CaBundle::path();
    if (extraFile.isEmpty())
        return {};
    return CaBundle::withSystemAuthorities(extraFile, error);
}

bool isRedirect(long status)
{
    return status >= 300 && status < 400;
}

bool is2xx(long status)
{
    return status >= 200 && status < 300;
}
} // namespace

struct HttpClient::Private
{
    // Set once the first request has set the client up.
    const CurlLibrary *api = nullptr;
    bool prepared = false;
    CURL *curl = nullptr;
    QByteArray authorities;
    QString setupError;

    CURLM *multi = nullptr;

    // Per request.
    const Sink *sink = nullptr;
    const HeadCheck *headCheck = nullptr;
    bool headSeen = false;
    const Progress *progress = nullptr;
    const CancelFlag *cancelled = nullptr;
    HttpResponse *response = nullptr;
    const HttpClientOptions *options = nullptr;
    QString abortReason;
    Clock::time_point lastActivity;
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;
    bool connected = false;

    // Checked on the first body bytes so an unwanted answer never reaches a file sink.
    bool statusRefused()
    {
        long status = 0;
        api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // The proxy's refusal is never the answer asked for, whatever the options accept.
        if (status == 407) {
            abortReason = QStringLiteral("the proxy asks for a login (HTTP 407)");
            return true;
        }
        if (options->redirects == HttpClientOptions::Redirects::Refuse && isRedirect(status)) {
            abortReason = QStringLiteral("redirect refused (HTTP %1)").arg(status);
            return true;
        }
        if (options->statusCheck == HttpClientOptions::StatusCheck::Require2xx && !is2xx(status)) {
            abortReason = QStringLiteral("HTTP status %1").arg(status);
            return true;
        }
        return false;
    }

    static size_t onWrite(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Private *>(self);
        const size_t bytes = size * count;
        d->lastActivity = Clock::now();
        try {
            if (d->statusRefused())
                return 0;
            if (!d->headSeen && !d->checkHead())
                return 0;
            if (d->sink) {
                if (!(*d->sink)(data, bytes)) {
                    d->abortReason = QStringLiteral("the receiver stopped the transfer");
                    return 0;
                }
                return bytes;
            }
            if (qint64(d->response->body.size()) + qint64(bytes) > d->options->maxBodyBytes) {
                d->abortReason = QStringLiteral("body larger than %1 bytes").arg(d->options->maxBodyBytes);
                return 0;
            }
            d->response->body.append(data, qsizetype(bytes));
            return bytes;
        } catch (...) {
            // Nothing may unwind through libcurl; out of memory ends this request only.
            d->abortReason = QStringLiteral("out of memory while receiving the body");
            return 0;
        }
    }

    // Once per answer, before its body: the caller may still turn it down.
    bool checkHead()
    {
        headSeen = true;
        api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &response->status);
        if (headCheck && *headCheck && !(*headCheck)(*response)) {
            abortReason = QStringLiteral("the receiver refused the answer");
            return false;
        }
        return true;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Private *>(self);
        const size_t bytes = size * count;
        d->lastActivity = Clock::now();
        try {
            const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
            // A status line starts the fields of another answer (after a redirect or a 100 Continue).
            if (line.startsWith("HTTP/")) {
                d->response->headers.clear();
            } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
                d->response->headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
            }
        } catch (...) {
            d->abortReason = QStringLiteral("out of memory while receiving the header");
            return 0;
        }
        return bytes;
    }

    // Runs often while data flows and about once a second while nothing happens. The idle clock
    // starts once the connection is up; the connect time-out covers the time before.
    static int onProgress(void *self, curl_off_t total, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto *d = static_cast<Private *>(self);
        const auto now = Clock::now();
        if (d->cancelled && d->cancelled->load()) {
            d->abortReason = QStringLiteral("cancelled");
            return 1;
        }
        if (d->progress && *d->progress)
            (*d->progress)(qint64(downloaded), qint64(total));
        if (!d->connected) {
            curl_off_t connectUs = 0;
            d->api->easyGetinfo(d->curl, CURLINFO_PRETRANSFER_TIME_T, &connectUs);
            if (connectUs > 0) {
                d->connected = true;
                d->lastActivity = now;
            }
        }
        if (downloaded != d->lastDownloaded || uploaded != d->lastUploaded) {
            d->lastDownloaded = downloaded;
            d->lastUploaded = uploaded;
            d->lastActivity = now;
        }
        const long idleMs = d->options->idleTimeoutMs;
        if (idleMs > 0 && d->connected && now - d->lastActivity > std::chrono::milliseconds(idleMs)) {
            d->abortReason = QStringLiteral("no data received for %1 ms").arg(idleMs);
            return 1;
        }
        return 0;
    }
};

HttpClient::HttpClient(HttpClientOptions options)
    : m_options(std::move(options)), d(std::make_unique<Private>())
{
    // Nothing is loaded or read here: clients are made on the window's thread while the program
    // starts, and their first request runs on a worker.
}

void HttpClient::prepare()
{
    if (d->prepared)
        return;
    d->prepared = true;
    const CurlLibrary &api = CurlLibrary::instance();
    if (!api.loaded()) {
        d->setupError = api.error();
        return;
    }
    d->api = &api;
    d->authorities = trustedAuthorities(&d->setupError);
    d->curl = api.easyInit();
    d->multi = api.multiInit();
    if (!d->curl || !d->multi) {
        d->setupError = QStringLiteral("cannot create an HTTP handle");
        return;
    }
    CURL *c = d->curl;
    api.easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easySetopt(c, CURLOPT_HTTPGET, 1L);
    api.easySetopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    api.easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!d->authorities.isEmpty()) {
        curl_blob blob{d->authorities.data(), size_t(d->authorities.size()), CURL_BLOB_NOCOPY};
        api.easySetopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (m_options.redirects == HttpClientOptions::Redirects::Follow) {
        api.easySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        api.easySetopt(c, CURLOPT_MAXREDIRS, long(m_options.maxRedirects));
    } else {
        api.easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (m_options.cookies == HttpClientOptions::Cookies::KeepInMemory)
        api.easySetopt(c, CURLOPT_COOKIEFILE, ""); // the cookie engine on, nothing read or written on disk
    if (m_options.connectTimeoutMs > 0)
        api.easySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
    if (!m_options.userAgent.isEmpty())
        api.easySetopt(c, CURLOPT_USERAGENT, m_options.userAgent.constData());
    api.easySetopt(c, CURLOPT_WRITEFUNCTION, &Private::onWrite);
    api.easySetopt(c, CURLOPT_WRITEDATA, d.get());
    api.easySetopt(c, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    api.easySetopt(c, CURLOPT_HEADERDATA, d.get());
    api.easySetopt(c, CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
    api.easySetopt(c, CURLOPT_XFERINFODATA, d.get());
    api.easySetopt(c, CURLOPT_NOPROGRESS, 0L);
    if (m_options.receiveBufferBytes > 0)
        api.easySetopt(c, CURLOPT_BUFFERSIZE, m_options.receiveBufferBytes);
}

HttpClient::~HttpClient()
{
    if (d->multi)
        d->api->multiCleanup(d->multi);
    if (d->curl)
        d->api->easyCleanup(d->curl);
}

HttpResponse HttpClient::get(const QByteArray &url, const CancelFlag *cancelled)
{
    return get(url, Sink(), cancelled);
}

HttpResponse HttpClient::get(const QByteArray &url, const Sink &sink, const CancelFlag *cancelled,
                             const Progress &progress)
{
    Request request;
    request.url = url;
    request.sink = sink;
    request.progress = progress;
    request.cancelled = cancelled;
    return get(request);
}

HttpResponse HttpClient::get(const Request &request)
{
    HttpResponse response;
    prepare();
    if (!d->setupError.isEmpty()) {
        response.error = d->setupError;
        return response;
    }
    if (request.cancelled && request.cancelled->load()) {
        response.error = QStringLiteral("cancelled");
        return response;
    }
    if (m_options.proxyUse == HttpClientOptions::ProxyUse::Direct) {
        const ProxyRoute direct = ProxyRoute::direct();
        attempt(request, &direct, true, response);
        return response;
    }
    ProxyRouter &router = ProxyRouter::instance();
    const ProxyRouter::Decision decision = router.decide(request.url, request.cancelled);
    if (decision.cancelled) {
        response.error = QStringLiteral("cancelled");
        return response;
    }
    if (decision.fromVariables) {
        // libcurl reads the variables itself, as it always has; the route is only for the login.
        const ProxyRoute *route = decision.routes.isEmpty() ? nullptr : &decision.routes.first();
        attempt(request, route, false, response);
        router.noteUsed(request.url, decision, route ? *route : ProxyRoute::direct());
        return response;
    }
    for (int i = 0; i < decision.routes.size(); ++i) {
        const ProxyRoute &route = decision.routes[i];
        response = HttpResponse();
        const bool reached = attempt(request, &route, true, response);
        if (reached || i + 1 == decision.routes.size()) {
            router.noteUsed(request.url, decision, route);
            return response;
        }
        qCInfo(logProxy).noquote() << "the proxy" << route.shown() << "cannot be reached (" + response.error + ");"
                                   << "the request goes" << decision.routes[i + 1].shown() << "instead";
    }
    return response;
}

bool HttpClient::attempt(const Request &request, const ProxyRoute *route, bool routeFixed, HttpResponse &response)
{
    const QByteArray &url = request.url;
    d->sink = request.sink ? &request.sink : nullptr;
    d->headCheck = request.headCheck ? &request.headCheck : nullptr;
    d->headSeen = false;
    d->progress = request.progress ? &request.progress : nullptr;
    d->cancelled = request.cancelled;
    d->response = &response;
    d->options = &m_options;
    d->abortReason.clear();
    d->lastActivity = Clock::now();
    d->lastDownloaded = 0;
    d->lastUploaded = 0;
    d->connected = false;

    curl_slist *headerLines = nullptr;
    for (const QByteArray &line : request.headers)
        headerLines = d->api->slistAppend(headerLines, line.constData());
    char errorText[CURL_ERROR_SIZE] = {};
    d->api->easySetopt(d->curl, CURLOPT_ERRORBUFFER, errorText);
    d->api->easySetopt(d->curl, CURLOPT_URL, url.constData());
    d->api->easySetopt(d->curl, CURLOPT_HTTPHEADER, headerLines);
    // A decided route is set outright, so the environment's variables cannot send the request
    // elsewhere: "" with "*" exempting every host is DIRECT; a proxy with nothing exempt. Without a
    // decided route libcurl reads the variables itself.
    const QByteArray proxyValue = routeFixed && route ? route->curlValue() : QByteArray();
    if (routeFixed) {
        d->api->easySetopt(d->curl, CURLOPT_PROXY, proxyValue.constData());
        d->api->easySetopt(d->curl, CURLOPT_NOPROXY, route && !route->isDirect() ? "" : "*");
    } else {
        d->api->easySetopt(d->curl, CURLOPT_PROXY, nullptr);
        d->api->easySetopt(d->curl, CURLOPT_NOPROXY, nullptr);
    }
    const bool post = !request.postBody.isNull();
    if (post) {
        d->api->easySetopt(d->curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postBody.size()));
        d->api->easySetopt(d->curl, CURLOPT_POSTFIELDS, request.postBody.constData());
    }
    // A login the user gave this run for the proxy of this request (libcurl itself takes one
    // written into the proxy variable). None for the next request unless it is set again.
    std::optional<ProxyLogin> proxyLogin;
    if (route && !route->isDirect())
        proxyLogin = ProxyCredentialStore::instance().login(route->host);
    const QByteArray proxyUser = proxyLogin ? proxyLogin->user.toUtf8() : QByteArray();
    const QByteArray proxyPassword = proxyLogin ? proxyLogin->password.toUtf8() : QByteArray();
    d->api->easySetopt(d->curl, CURLOPT_PROXYUSERNAME, proxyLogin ? proxyUser.constData() : nullptr);
    d->api->easySetopt(d->curl, CURLOPT_PROXYPASSWORD, proxyLogin ? proxyPassword.constData() : nullptr);
    const CURLcode result = CURLcode(perform());
    d->api->easySetopt(d->curl, CURLOPT_ERRORBUFFER, nullptr);
    // The handle serves the next request too, which must not carry these lines.
    d->api->easySetopt(d->curl, CURLOPT_HTTPHEADER, nullptr);
    if (post)
        d->api->easySetopt(d->curl, CURLOPT_HTTPGET, 1L);
    d->api->slistFreeAll(headerLines);

    d->api->easyGetinfo(d->curl, CURLINFO_RESPONSE_CODE, &response.status);
    long connectStatus = 0;
    d->api->easyGetinfo(d->curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    const char *contentType = nullptr;
    if (d->api->easyGetinfo(d->curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = contentType;

    bool reached = true;
    if (result != CURLE_OK) {
        if (connectStatus == 407)
            response.error = QStringLiteral("the proxy asks for a login (HTTP 407)");
        else if (!d->abortReason.isEmpty())
            response.error = d->abortReason;
        else
            response.error = QString::fromUtf8(errorText[0] ? errorText : d->api->easyStrerror(result));
        // Through a proxy, a refused or unknown connection is the proxy's: the server was never asked.
        const bool noConnection = result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_PROXY ||
                                  (result == CURLE_OPERATION_TIMEDOUT && !d->connected);
        reached = !(route && !route->isDirect() && noConnection && response.status == 0 && connectStatus == 0);
    } else if (d->statusRefused()) {
        response.error = d->abortReason; // an answer without body bytes
    } else if (!d->headSeen && !d->checkHead()) {
        response.error = d->abortReason;
    } else {
        response.ok = true;
    }
    d->sink = nullptr;
    d->headCheck = nullptr;
    d->progress = nullptr;
    d->cancelled = nullptr;
    d->response = nullptr;
    return reached;
}

int HttpClient::perform()
{
    // Through the multi interface so that a cancel is seen within one wait of 100 ms, whatever the
    // transfer is doing (the progress callback alone may wait a second while nothing arrives).
    if (d->api->multiAddHandle(d->multi, d->curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running) {
        if (d->api->multiPerform(d->multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        if (d->cancelled && d->cancelled->load()) {
            d->abortReason = QStringLiteral("cancelled");
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        d->api->multiPoll(d->multi, nullptr, 0, 100, nullptr);
    }
    int queued = 0;
    while (CURLMsg *message = d->api->multiInfoRead(d->multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == d->curl)
            result = message->data.result;
    }
    d->api->multiRemoveHandle(d->multi, d->curl);
    return result;
}

QByteArray HttpResponse::header(const QByteArray &lowerCaseName) const
{
    for (const auto &field : headers) {
        if (field.first == lowerCaseName)
            return field.second;
    }
    return {};
}
