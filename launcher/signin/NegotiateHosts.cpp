/*
 * Picks the Kerberos host list from the policy or the environment variable, parses it and turns it
 * into engine switches. choose and engineSwitches work on their arguments alone;
 * switchesForThisRun reads the real settings, logs the outcome and joins the two.
 */
#include "signin/NegotiateHosts.h"

#include "config/HostList.h"
#include "config/Policy.h"
#include "log/LogCategories.h"

NegotiateHosts::Choice NegotiateHosts::choose(const std::optional<QString> &policyValue, const QString &variableValue)
{
    Choice choice;
    QString value;
    // Tests presence, not content: an empty policy value still shuts out the variable. A variable
    // of spaces only counts as unset and leaves source empty.
    if (policyValue) {
        choice.source = QStringLiteral("policy [browser] ") + policyKey;
        value = *policyValue;
    } else if (!variableValue.trimmed().isEmpty()) {
        choice.source = QString::fromLatin1(variable);
        value = variableValue;
    } else {
        return choice;
    }
    // A value that fails to parse leaves hosts empty, so no switch is made from it.
    if (const std::optional<QStringList> hosts = HostList::parse(value))
        choice.hosts = *hosts;
    else
        choice.problem = QStringLiteral("%1 is not %2").arg(choice.source, QString::fromLatin1(HostList::formDescription));
    return choice;
}

QStringList NegotiateHosts::engineSwitches(const QStringList &hosts)
{
    if (hosts.isEmpty())
        return {};
    const QString list = hosts.join(QLatin1Char(','));
    return {QStringLiteral("--auth-server-whitelist=") + list, QStringLiteral("--auth-server-allowlist=") + list};
}

QStringList NegotiateHosts::switchesForThisRun()
{
    const Choice choice =
        choose(Policy::load().browserSetting(policyKey), qEnvironmentVariable(variable));
    if (!choice.problem.isEmpty())
        qCWarning(logSignIn) << "single sign-on (Kerberos) for no host:" << choice.problem;
    else if (choice.hosts.isEmpty())
        qCInfo(logSignIn) << "single sign-on (Kerberos) for no host";
    else
        qCInfo(logSignIn).noquote() << "single sign-on (Kerberos) for" << choice.hosts.join(QStringLiteral(", "))
                                    << "from" << choice.source;
    return engineSwitches(choice.hosts);
}
