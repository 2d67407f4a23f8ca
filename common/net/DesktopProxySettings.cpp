/*
 * Finds the proxy set up in the user's desktop and brings it into one form. read() picks the
 * source from XDG_CURRENT_DESKTOP: KDE's kioslaverc file, parsed by fromKioslaverc(), or GNOME's
 * settings, fetched through GioSettings and translated by fromGnome(). Manual proxies from both
 * end in routeFor(), which checks host and port and builds the route. An empty result from read()
 * means that no settings were found to read; settings that were read but name no proxy still give
 * a result, with the mode left at its default.
 */
#include "net/DesktopProxySettings.h"

#include "net/ProxyVariables.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

#include <dlfcn.h>

namespace {
// Gives no route unless the host is filled in, the port lies in 1 to 65535 and the scheme is http
// or https. The host may carry a scheme, as KDE's does; a port written inside it is ignored in
// favour of the argument.
std::optional<ProxyRoute> routeFor(const QString &host, int port)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty() || port <= 0 || port > 65535)
        return std::nullopt;
    const std::optional<ProxyAddress> address = ProxyVariables::parse(trimmed.toUtf8());
    if (!address || (address->scheme != QLatin1String("http") && address->scheme != QLatin1String("https")))
        return std::nullopt;
    return ProxyRoute::proxy(address->host, port, address->scheme);
}

// KDE writes "http://proxy.lan 3128" (older releases) or "http://proxy.lan:3128".
std::optional<ProxyRoute> kdeRoute(QString value)
{
    value = value.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    const int space = value.lastIndexOf(QLatin1Char(' '));
    if (space > 0) {
        bool ok = false;
        const int port = value.mid(space + 1).toInt(&ok);
        return ok ? routeFor(value.left(space), port) : std::nullopt;
    }
    const std::optional<ProxyAddress> address = ProxyVariables::parse(value.toUtf8());
    if (!address)
        return std::nullopt;
    // The address is put together again without its port, because routeFor() parses it once more.
    // A missing port becomes 80, whatever the scheme.
    return routeFor(address->scheme + QStringLiteral("://") + address->host, address->port > 0 ? address->port : 80);
}

// GIO's settings, looked up in the process's glib at run time: the programs need them only on a
// desktop where nothing else set a proxy, and GIO is part of every system Qt runs on.
class GioSettings
{
public:
    GioSettings()
    {
        m_handle = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return;
        // The chain stops at the first function that cannot be found and m_ok stays false, which
        // keeps proxyKeys() from calling a null pointer. The last three functions belong to
        // GObject and GLib; dlsym finds them through this handle because it also searches the
        // libraries GIO depends on.
        m_ok = load(m_defaultSource, "g_settings_schema_source_get_default") &&
               load(m_lookup, "g_settings_schema_source_lookup") && load(m_schemaUnref, "g_settings_schema_unref") &&
               load(m_new, "g_settings_new") && load(m_getChild, "g_settings_get_child") &&
               load(m_getString, "g_settings_get_string") && load(m_getInt, "g_settings_get_int") &&
               load(m_getStrv, "g_settings_get_strv") && load(m_objectUnref, "g_object_unref") &&
               load(m_free, "g_free") && load(m_strfreev, "g_strfreev");
    }
    ~GioSettings()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }

    std::optional<DesktopProxySettings::GnomeKeys> proxyKeys()
    {
        if (!m_ok)
            return std::nullopt;
        void *source = m_defaultSource();
        // The 1 makes the lookup recursive, so parent schema sources are searched as well.
        void *schema = source ? m_lookup(source, "org.gnome.system.proxy", 1) : nullptr;
        if (!schema)
            return std::nullopt; // without the schema g_settings_new would abort the process
        // Only the schema's existence mattered, so the reference from the lookup is given back at
        // once.
        m_schemaUnref(schema);
        void *proxy = m_new("org.gnome.system.proxy");
        // The http and https keys live in child settings objects. Each child is a reference of its
        // own, released below along with the parent.
        void *http = m_getChild(proxy, "http");
        void *https = m_getChild(proxy, "https");
        DesktopProxySettings::GnomeKeys keys;
        keys.mode = string(proxy, "mode");
        keys.autoconfigUrl = string(proxy, "autoconfig-url");
        keys.ignoreHosts = strings(proxy, "ignore-hosts");
        keys.httpHost = string(http, "host");
        keys.httpPort = m_getInt(http, "port");
        keys.httpsHost = string(https, "host");
        keys.httpsPort = m_getInt(https, "port");
        m_objectUnref(https);
        m_objectUnref(http);
        m_objectUnref(proxy);
        return keys;
    }

private:
    // F is deduced from the member passed in, so the address found is cast to exactly that
    // member's function type.
    template <typename F>
    bool load(F &function, const char *name)
    {
        function = reinterpret_cast<F>(::dlsym(m_handle, name));
        return function != nullptr;
    }
    QString string(void *settings, const char *key)
    {
        // The caller owns the returned string, so it is copied into a QString and then freed with
        // GLib's own g_free.
        char *value = m_getString(settings, key);
        const QString text = QString::fromUtf8(value);
        m_free(value);
        return text;
    }
    QStringList strings(void *settings, const char *key)
    {
        char **values = m_getStrv(settings, key);
        QStringList list;
        // The array ends with a null pointer; g_strfreev then frees the strings and the array
        // together.
        for (char **v = values; v && *v; ++v)
            list << QString::fromUtf8(*v);
        m_strfreev(values);
        return list;
    }

    void *m_handle = nullptr;
    bool m_ok = false;
    void *(*m_defaultSource)() = nullptr;
    void *(*m_lookup)(void *, const char *, int) = nullptr;
    void (*m_schemaUnref)(void *) = nullptr;
    void *(*m_new)(const char *) = nullptr;
    void *(*m_getChild)(void *, const char *) = nullptr;
    char *(*m_getString)(void *, const char *) = nullptr;
    int (*m_getInt)(void *, const char *) = nullptr;
    char **(*m_getStrv)(void *, const char *) = nullptr;
    void (*m_objectUnref)(void *) = nullptr;
    void (*m_free)(void *) = nullptr;
    void (*m_strfreev)(char **) = nullptr;
};
} // namespace

// Compares the mode without regard to case or outer blanks. Anything but "auto" or "manual", such
// as "none", leaves all fields except the desktop's name at their defaults.
DesktopProxySettings DesktopProxySettings::fromGnome(const GnomeKeys &keys)
{
    DesktopProxySettings settings;
    settings.desktop = QStringLiteral("GNOME");
    const QString mode = keys.mode.trimmed().toLower();
    if (mode == QLatin1String("auto")) {
        settings.mode = Mode::Auto;
        settings.pacUrl = keys.autoconfigUrl.trimmed();
    } else if (mode == QLatin1String("manual")) {
        settings.mode = Mode::Manual;
        settings.httpProxy = routeFor(keys.httpHost, keys.httpPort);
        // An empty https host takes over the http proxy: with "proxy.lan" and 3128 for http only,
        // both routes lead to proxy.lan:3128. A host that is filled in but has port 0 gives no
        // https route and does not fall back.
        settings.httpsProxy = keys.httpsHost.trimmed().isEmpty() ? settings.httpProxy
                                                                 : routeFor(keys.httpsHost, keys.httpsPort);
        settings.ignoreHosts = keys.ignoreHosts;
    }
    return settings;
}

// Collects the keys of the "Proxy Settings" section first and interprets them afterwards, so their
// order in the file does not matter. ProxyType 1 means manual proxies and 2 a configuration
// script; any other value, or none, leaves the mode at its default.
DesktopProxySettings DesktopProxySettings::fromKioslaverc(const QByteArray &text)
{
    DesktopProxySettings settings;
    settings.desktop = QStringLiteral("KDE");
    QString section;
    QMap<QString, QString> values;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // Only the first "=" separates key and value, so a script address ending in "?a=b" stays
        // whole.
        const int equals = line.indexOf(QLatin1Char('='));
        if (section != QLatin1String("Proxy Settings") || equals <= 0)
            continue;
        // KDE marks values an administrator locked with "[$i]" after the key.
        QString key = line.left(equals).trimmed();
        // Turns "httpProxy[$i]" into "httpProxy", so that the lookups below find locked keys too.
        key.remove(QRegularExpression(QStringLiteral("\\[\\$.*\\]$")));
        // When a key appears twice, the later line wins.
        values.insert(key, line.mid(equals + 1).trimmed());
    }
    const QString type = values.value(QStringLiteral("ProxyType")).trimmed();
    if (type == QLatin1String("1")) {
        settings.mode = Mode::Manual;
        settings.httpProxy = kdeRoute(values.value(QStringLiteral("httpProxy")));
        // Unlike in fromGnome(), an empty https entry gives no route here and does not take over
        // the http proxy.
        settings.httpsProxy = kdeRoute(values.value(QStringLiteral("httpsProxy")));
        settings.ignoreHosts = values.value(QStringLiteral("NoProxyFor")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    } else if (type == QLatin1String("2")) {
        settings.mode = Mode::Auto;
        settings.pacUrl = values.value(QStringLiteral("Proxy Config Script")).trimmed();
    }
    return settings;
}

std::optional<DesktopProxySettings> DesktopProxySettings::read()
{
    // The session says which desktop's settings count, as for the engine's own reading of them; outside
    // a desktop session (XDG_CURRENT_DESKTOP unset) none do, and GIO is not even loaded.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'));
    // KDE is tested first, and a kioslaverc that cannot be opened ends the search without a look
    // at GNOME's settings.
    if (desktops.contains(QLatin1String("kde"))) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty())
            config = QDir::homePath() + QStringLiteral("/.config");
        QFile file(config + QStringLiteral("/kioslaverc"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // At most 262144 bytes are read; whatever lies beyond them is not parsed.
        return fromKioslaverc(file.read(256 * 1024));
    }
    static const QStringList gnomeFamily{
        QStringLiteral("gnome"),    QStringLiteral("unity"), QStringLiteral("cinnamon"), QStringLiteral("x-cinnamon"),
        QStringLiteral("pantheon"), QStringLiteral("xfce"),  QStringLiteral("mate"),     QStringLiteral("budgie"),
        QStringLiteral("deepin"),   QStringLiteral("ukui")};
    // One matching entry is enough: "ubuntu:GNOME" was split into "ubuntu" and "gnome", and the
    // second is in the list.
    const bool gnomeKeys = std::any_of(desktops.cbegin(), desktops.cend(),
                                       [](const QString &desktop) { return gnomeFamily.contains(desktop); });
    if (!gnomeKeys)
        return std::nullopt;
    GioSettings gio;
    const std::optional<GnomeKeys> keys = gio.proxyKeys();
    if (!keys)
        return std::nullopt;
    return fromGnome(*keys);
}
