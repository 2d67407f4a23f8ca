/*
 * Loads libcurl with dlopen and fills a table of function pointers with dlsym, through which the
 * library is then called. instance() creates the process's shared copy, runs libcurl's global
 * initialisation on it and returns it whether or not that worked. A failure in any of these steps
 * is kept as text, and loaded() simply tests that this text is empty.
 */
#include "net/CurlLibrary.h"

#include <dlfcn.h>

#include <type_traits>

namespace {
QString loaderError(const char *fallback)
{
    // dlerror() returns null when no error is pending, hence the fallback.
    const char *text = dlerror();
    return QString::fromLocal8Bit(text ? text : fallback);
}
} // namespace

const CurlLibrary &CurlLibrary::instance()
{
    // Initialised once, thread-safely, and kept for the life of the process: libcurl's global state
    // must not go away under a transfer still ending on another thread.
    static CurlLibrary *const library = [] {
        auto *loaded = new CurlLibrary("libcurl.so.4");
        // loaded() is tested first, because globalInit may still be null after a failed load.
        if (loaded->loaded() && loaded->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            loaded->m_error = QStringLiteral("libcurl could not be initialised");
        return loaded;
    }();
    return *library;
}

CurlLibrary::CurlLibrary(const char *fileName)
{
    m_handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = loaderError("cannot load libcurl");
        return;
    }
    bool complete = true;
    // After the first missing function the others are skipped, so the error names that one and the
    // later pointers stay null.
    const auto resolve = [this, &complete](auto &function, const char *name) {
        if (!complete)
            return;
        // Clears any older error, so that the text read after a failed lookup belongs to this
        // lookup.
        dlerror();
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(m_handle, name));
        if (!function) {
            m_error = loaderError("a libcurl function is missing");
            complete = false;
        }
    };
    resolve(globalInit, "curl_global_init");
    resolve(easyInit, "curl_easy_init");
    resolve(easyCleanup, "curl_easy_cleanup");
    resolve(easySetopt, "curl_easy_setopt");
    resolve(easyGetinfo, "curl_easy_getinfo");
    resolve(easyStrerror, "curl_easy_strerror");
    resolve(multiInit, "curl_multi_init");
    resolve(multiCleanup, "curl_multi_cleanup");
    resolve(multiAddHandle, "curl_multi_add_handle");
    resolve(multiRemoveHandle, "curl_multi_remove_handle");
    resolve(multiPerform, "curl_multi_perform");
    resolve(multiPoll, "curl_multi_poll");
    resolve(multiInfoRead, "curl_multi_info_read");
    resolve(slistAppend, "curl_slist_append");
    resolve(slistFreeAll, "curl_slist_free_all");
}

CurlLibrary::~CurlLibrary()
{
    // A library that lacked a function still has a handle and is closed here too.
    if (m_handle)
        dlclose(m_handle);
}
