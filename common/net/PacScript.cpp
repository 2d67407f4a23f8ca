#include "net/PacScript.h"

#include <QMutex>

#include <pacparser.h>

#include <cstdarg>
#include <cstdio>

#include <dlfcn.h>

namespace {
// pacparser, loaded by the first PAC file to run: most runs never need it, and the engine's helper
// processes start this program file too.
struct PacLibrary
{
    PacLibrary()
    {
        handle = ::dlopen("libpacparser.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QString::fromLocal8Bit(::dlerror());
            return;
        }
        const bool ok = load(init, "pacparser_init") && load(parseString, "pacparser_parse_pac_string") &&
                        load(findProxy, "pacparser_find_proxy") && load(cleanup, "pacparser_cleanup") &&
                        load(setErrorPrinter, "pacparser_set_error_printer");
        if (!ok)
            error = QString::fromLocal8Bit(::dlerror());
    }
    template <typename F>
    bool load(F &function, const char *name)
    {
        function = reinterpret_cast<F>(::dlsym(handle, name));
        return function != nullptr;
    }

    void *handle = nullptr;
    QString error;
    decltype(&pacparser_init) init = nullptr;
    decltype(&pacparser_parse_pac_string) parseString = nullptr;
    decltype(&pacparser_find_proxy) findProxy = nullptr;
    decltype(&pacparser_cleanup) cleanup = nullptr;
    decltype(&pacparser_set_error_printer) setErrorPrinter = nullptr;
};

QMutex &engineLock()
{
    static QMutex lock;
    return lock;
}

QByteArray lastMessage; // what the library printed last, under the lock

// The library prints its errors; they are kept for the caller instead of going to standard error.
int keepMessage(const char *format, va_list arguments)
{
    char text[512];
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    if (written > 0)
        lastMessage = QByteArray(text).trimmed();
    return written;
}

QString messageOr(const char *fallback)
{
    return lastMessage.isEmpty() ? QString::fromLatin1(fallback) : QString::fromUtf8(lastMessage);
}
} // namespace

std::optional<QByteArray> PacScript::findProxy(const QByteArray &script, const QByteArray &url,
                                               const QByteArray &host, QString *error)
{
    QMutexLocker lock(&engineLock());
    static const PacLibrary library;
    if (!library.error.isEmpty()) {
        *error = QStringLiteral("pacparser cannot be loaded: ") + library.error;
        return std::nullopt;
    }
    lastMessage.clear();
    library.setErrorPrinter(&keepMessage);
    if (!library.init()) {
        *error = messageOr("the PAC engine cannot start");
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    if (!library.parseString(script.constData())) {
        *error = messageOr("the PAC file does not evaluate");
    } else if (const char *answer = library.findProxy(url.constData(), host.constData())) {
        // The answer belongs to the library: copied before its context ends.
        result = QByteArray(answer);
    } else {
        *error = messageOr("FindProxyForURL failed");
    }
    library.cleanup();
    return result;
}
