#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which client certificate a server that asks for one gets. The user picks among those the engine
// offers; on the hosts the administrator lists ([browser] client_certificate_hosts) the one certificate
// there is goes without asking, since a question with one answer only teaches users to click it away.
// Several certificates are always the user's choice: which one stands for them is not ours to guess.
class ClientCertificateRule
{
public:
    enum class Answer {
        SendTheOneOffered, // without asking
        AskUser,
        SendNone,          // nothing to choose from
    };

    // Hosts in lower case, IPv6 without brackets, as HostList gives them.
    explicit ClientCertificateRule(const QStringList &automaticHosts = {});

    // The rule from the policy's client_certificate_hosts value; a value that is not a host list leaves
    // every choice to the user (and says so in the log).
    static ClientCertificateRule fromPolicySetting(const std::optional<QString> &setting);

    Answer decide(const QString &host, int offeredCount) const;

private:
    QStringList m_automaticHosts;
};
