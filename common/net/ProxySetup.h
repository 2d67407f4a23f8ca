#pragma once

#include "net/DesktopProxySettings.h"
#include "net/ProxyBypass.h"
#include "net/ProxyRoute.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where this run's requests find their proxy, decided once at start from the first source that
// says anything, in this order: the policy's [network] section, ZAV_PROXY_PAC_URL, the proxy
// variables, the desktop's settings. Every path follows it: the launcher's and the updater's
// transfers (see ProxyRouter) and the engine (engineSwitches()).
struct ProxySetup
{
    enum class Source { Nothing, Policy, PacVariable, Variables, Desktop };
    enum class Kind {
        Direct,    // no proxy anywhere
        Variables, // libcurl and the engine read the proxy variables themselves, as they always did
        Fixed,     // one proxy per scheme, with hosts that bypass it
        Pac,       // a PAC file answers per request
    };

    Source source = Source::Nothing;
    QString sourceName; // for the log and refusals: "the policy /etc/zav/policy.ini", "GNOME's proxy settings", ...
    Kind kind = Kind::Direct;
    QString pacUrl;                       // Pac: http, https or file address
    std::optional<ProxyRoute> httpProxy;  // Fixed: none means http goes direct
    std::optional<ProxyRoute> httpsProxy; // Fixed
    ProxyBypass bypass;                   // Fixed
    QString refusal; // a setting of the wrong form: the program does not start, and this says why

    // What the sources hold. desktop is asked only when nothing before it decided.
    struct Inputs
    {
        QString policyPath;
        std::optional<QString> policyPacUrl;
        std::optional<QString> policyProxy;
        std::optional<QString> policyNoProxy;
        QString pacVariable;   // ZAV_PROXY_PAC_URL
        bool variablesSet = false; // any proxy variable names a proxy
        std::function<std::optional<DesktopProxySettings>()> desktop;
    };
    static ProxySetup decide(const Inputs &inputs);

    // Empty when value is an http or https address with a host, or a file address with an absolute
    // path; else what is wrong, for a refusal.
    static QString checkPacUrl(const QString &value);

    // The engine's proxy switches for the same decision, so pages and transfers go the same way.
    // A file: PAC goes to the engine as a data: address of its text (the engine reads no file: PAC);
    // an unreadable one means DIRECT, as for the transfers.
    QStringList engineSwitches() const;
    // One line for the log: the source and what it says, hosts only.
    QString describe() const;
};
