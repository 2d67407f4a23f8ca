/*
 * Turns the policy's host list into a rule, then decides each certificate request from the asking
 * host and the number of certificates offered. The setting can only add hosts that skip the
 * question; without a usable list the rule's list is empty, so a nonempty offer goes to the user.
 */
#include "certificate/ClientCertificateRule.h"

#include "config/HostList.h"
#include "log/LogCategories.h"

ClientCertificateRule::ClientCertificateRule(const QStringList &automaticHosts)
    : m_automaticHosts(automaticHosts)
{
}

ClientCertificateRule ClientCertificateRule::fromPolicySetting(const std::optional<QString> &setting)
{
    if (!setting)
        return ClientCertificateRule();
    const std::optional<QStringList> hosts = HostList::parse(*setting);
    if (!hosts) {
        qCWarning(logCertificate).noquote()
            << "policy: client_certificate_hosts is not a list of" << HostList::formDescription
            << "- the user chooses every client certificate";
        return ClientCertificateRule();
    }
    qCInfo(logCertificate).noquote() << "client certificates go without asking to:"
                                     << (hosts->isEmpty() ? QStringLiteral("no host") : hosts->join(QStringLiteral(", ")));
    return ClientCertificateRule(*hosts);
}

ClientCertificateRule::Answer ClientCertificateRule::decide(const QString &host, int offeredCount) const
{
    // Checked first, so that a listed host with nothing offered gets SendNone; with two offered
    // the same host gets AskUser.
    if (offeredCount <= 0)
        return Answer::SendNone;
    // URL hosts come in lower case already; a host written otherwise by hand still means the same one.
    if (offeredCount == 1 && m_automaticHosts.contains(host.toLower()))
        return Answer::SendTheOneOffered;
    return Answer::AskUser;
}
