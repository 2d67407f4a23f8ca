#pragma once

#include "net/ProxyRoute.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The proxy settings a user's desktop keeps for its programs, which programs started from the menu
// never see as variables: GNOME's org.gnome.system.proxy and KDE's kioslaverc.
struct DesktopProxySettings
{
    enum class Mode { None, Manual, Auto };

    QString desktop; // "GNOME" or "KDE", for the log
    Mode mode = Mode::None;
    QString pacUrl;  // Auto: the PAC file's address
    std::optional<ProxyRoute> httpProxy;  // Manual
    std::optional<ProxyRoute> httpsProxy; // Manual
    QStringList ignoreHosts;              // Manual: hosts that go straight to their server

    // GNOME's keys as gsettings holds them; an https host left empty takes the http proxy, as
    // GNOME's own settings panel means it.
    struct GnomeKeys
    {
        QString mode; // "none", "manual" or "auto"
        QString autoconfigUrl;
        QStringList ignoreHosts;
        QString httpHost;
        int httpPort = 0;
        QString httpsHost;
        int httpsPort = 0;
    };
    static DesktopProxySettings fromGnome(const GnomeKeys &keys);

    // The text of KDE's kioslaverc ([Proxy Settings]): ProxyType 0 none, 1 manual (httpProxy,
    // httpsProxy, NoProxyFor), 2 a PAC address (Proxy Config Script). Discovery (3) and "use the
    // variables" (4) decide nothing here: the variables were asked before the desktop.
    static DesktopProxySettings fromKioslaverc(const QByteArray &text);

    // The session's settings: KDE's file in a KDE session, GNOME's keys (when their schema is
    // installed) in a GNOME-family session (GNOME, Unity, Cinnamon, Pantheon, Xfce, MATE, Budgie,
    // Deepin, UKUI), by XDG_CURRENT_DESKTOP; nothing elsewhere. Reads GNOME's keys in this process
    // through GIO, loaded only then.
    static std::optional<DesktopProxySettings> read();
};
