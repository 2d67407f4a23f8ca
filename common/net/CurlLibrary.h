#pragma once

#include <QString>

#include <curl/curl.h>

// The libcurl functions the HTTP client calls, loaded when the first transfer needs them instead of
// when the program starts. The engine starts the launcher's program file again for its helper
// processes, none of which transfers anything, and libcurl with the libraries it pulls in (TLS, LDAP,
// SSH, ...) added some 11 ms to the start of every one of them.
class CurlLibrary
{
public:
    // The process's libcurl, loaded and initialised once, on first use, from whichever thread asks
    // first. Check loaded() before calling anything.
    static const CurlLibrary &instance();

    // Loads the named library file on its own; the process's instance is "libcurl.so.4".
    explicit CurlLibrary(const char *fileName);
    ~CurlLibrary();

    CurlLibrary(const CurlLibrary &) = delete;
    CurlLibrary &operator=(const CurlLibrary &) = delete;

    bool loaded() const { return m_error.isEmpty(); }
    // Why it could not be loaded: the loader's own text, naming the file or the missing function.
    const QString &error() const { return m_error; }

    CURLcode (*globalInit)(long flags) = nullptr;
    CURL *(*easyInit)() = nullptr;
    void (*easyCleanup)(CURL *handle) = nullptr;
    CURLcode (*easySetopt)(CURL *handle, CURLoption option, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL *handle, CURLINFO info, ...) = nullptr;
    const char *(*easyStrerror)(CURLcode code) = nullptr;
    CURLM *(*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM *multi) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM *multi, CURL *handle) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM *multi, CURL *handle) = nullptr;
    CURLMcode (*multiPerform)(CURLM *multi, int *running) = nullptr;
    CURLMcode (*multiPoll)(CURLM *multi, curl_waitfd extra[], unsigned extraCount, int timeoutMs,
                           int *ready) = nullptr;
    CURLMsg *(*multiInfoRead)(CURLM *multi, int *queued) = nullptr;
    curl_slist *(*slistAppend)(curl_slist *list, const char *text) = nullptr;
    void (*slistFreeAll)(curl_slist *list) = nullptr;

private:
    void *m_handle = nullptr;
    QString m_error;
};
