#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The intranet hosts the engine may sign in to with the user's Kerberos ticket (HTTP Negotiate),
// without a dialog: ZAV_AUTH_NEGOTIATE_HOSTS, or the policy's [browser] negotiate_hosts, which wins
// as it does for the endpoints. Both are host lists (config/HostList). Any other host that asks for
// Negotiate gets no ticket: the engine sends one only to the hosts on this list.
class NegotiateHosts
{
public:
    static inline const char *variable = "ZAV_AUTH_NEGOTIATE_HOSTS";
    static inline const QString policyKey = QStringLiteral("negotiate_hosts");

    struct Choice
    {
        QStringList hosts;
        // Where they come from ("policy", the variable's name), empty when nothing was set.
        QString source;
        // Why the value set was not taken; no host is allowed then.
        QString problem;
    };

    // The policy's value, when it has one, decides, even when it is wrong or empty: the user's own
    // variable cannot widen what the administrator set.
    static Choice choose(const std::optional<QString> &policyValue, const QString &variableValue);
    // The engine's switches for the hosts: both spellings, since Debian 12's engine reads the older
    // one and later ones the newer; none for no hosts.
    static QStringList engineSwitches(const QStringList &hosts);
    // The switches for this run, from the machine's policy and this process's environment; logs the
    // choice (the hosts only).
    static QStringList switchesForThisRun();
};
