/*
 * Turns an administrator's ini file into settings that steer the program, provided the ownership
 * and mode of the file and its folder pass a check. load picks the path, loadFrom gathers the
 * facts and has them judged, and parse runs only on a Trusted verdict; otherwise the defaults
 * remain. Findings collect in m_logLines until writeToLog emits them, so loading itself logs
 * nothing. applyEndpoints copies pinned values into the process environment and has to run before
 * other code reads those variables.
 */
#include "config/Policy.h"

#include "config/HostList.h"
#include "log/LogCategories.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace {
// A policy file is a few lines; anything much larger is not one.
constexpr qint64 maxPolicyBytes = 64 * 1024;

// Returns nullopt for text that is neither form, which leaves the fallback to the caller: "YES"
// gives true, "on" or an empty value gives nullopt.
std::optional<bool> parseSwitch(const QString &value)
{
    const QString v = value.toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
        return false;
    return std::nullopt;
}
} // namespace

Policy::FileFacts Policy::FileFacts::of(const QString &path)
{
    // On failure owner stays 0, which would read as root, so exists has to be tested before the
    // other two fields.
    FileFacts facts;
    struct stat info {};
    // lstat: a link is not the file it points to, and whoever owns the link could change its target.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return facts;
    facts.exists = true;
    facts.owner = info.st_uid;
    facts.mode = info.st_mode;
    return facts;
}

// The order of the tests decides which reason is reported: a link owned by an ordinary user is
// NotAFile, not NotOwnedByRoot. The folder counts as much as the file, because whoever can write
// to a folder can replace the files in it.
Policy::Standing Policy::judge(const FileFacts &file, const FileFacts &folder, uid_t owner)
{
    if (!file.exists)
        return Standing::Missing;
    if (!S_ISREG(file.mode) || !folder.exists || !S_ISDIR(folder.mode))
        return Standing::NotAFile;
    if (file.owner != owner || folder.owner != owner)
        return Standing::NotOwnedByRoot;
    // Mode 0644 masked with the two write bits (0022) leaves 0 and passes; 0664 leaves 0020 and is
    // turned down.
    if ((file.mode & (S_IWGRP | S_IWOTH)) || (folder.mode & (S_IWGRP | S_IWOTH)))
        return Standing::WritableByOthers;
    return Standing::Trusted;
}

QString Policy::describe(Standing standing)
{
    switch (standing) {
    case Standing::Missing:
        return QStringLiteral("no policy file");
    case Standing::Trusted:
        return QStringLiteral("applied");
    case Standing::NotAFile:
        return QStringLiteral("ignored: not a plain file in a folder");
    case Standing::NotOwnedByRoot:
        return QStringLiteral("ignored: the file or its folder is not owned by root");
    case Standing::WritableByOthers:
        return QStringLiteral("ignored: the file or its folder is writable by group or others");
    case Standing::Unreadable:
        return QStringLiteral("ignored: it cannot be read");
    }
    // Reached only by a value outside the enumeration, since each enumerator has its case above.
    return {};
}

// The current section is the only state carried from line to line. A repeated key replaces the
// earlier value, except for block, which adds up over several lines. Ownership plays no part here:
// m_standing keeps its default until loadFrom sets it.
Policy Policy::parse(const QByteArray &text)
{
    Policy policy;
    QString section;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the CR that a CR LF file leaves after the split at LF.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        const QString where = QStringLiteral("line %1").arg(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // An unknown section still becomes the current one, so its entries reach the last
            // branch and are logged instead of being counted to the section before it.
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            if (section != QLatin1String("updates") && section != QLatin1String("endpoints") &&
                section != QLatin1String("navigation") && section != QLatin1String("browser") &&
                section != QLatin1String("network") && section != QLatin1String("report"))
                policy.m_logLines << where + QStringLiteral(": unknown section [%1], ignored").arg(section);
            continue;
        }
        // The first "=" divides the line, so a value may hold more of them: "a=b=c" is key "a"
        // with value "b=c". The test below catches both a missing "=" (-1) and an empty key (0).
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            policy.m_logLines << where + QStringLiteral(": not a key=value line, ignored");
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (section == QLatin1String("updates") && key.compare(QLatin1String("enabled"), Qt::CaseInsensitive) == 0) {
            const auto enabled = parseSwitch(value);
            // A value we cannot read still says the administrator meant to steer updates: the safe
            // reading keeps the installed version.
            policy.m_updatesEnabled = enabled.value_or(false);
            if (!enabled)
                policy.m_logLines << where + QStringLiteral(": enabled=%1 is not true or false; updates are off").arg(value);
        } else if (section == QLatin1String("updates") && key.compare(QLatin1String("pin"), Qt::CaseInsensitive) == 0) {
            // An empty value means no pin, so a later "pin=" line undoes an earlier "pin=1.4".
            policy.m_pinnedVersion = value;
        } else if (section == QLatin1String("updates") && key.compare(QLatin1String("block"), Qt::CaseInsensitive) == 0) {
            // Blank items and repeats are dropped: "1.5, ,1.5,1.6" gives 1.5 and 1.6.
            for (const QString &item : value.split(QLatin1Char(','))) {
                if (!item.trimmed().isEmpty() && !policy.m_blockedVersions.contains(item.trimmed()))
                    policy.m_blockedVersions << item.trimmed();
            }
        } else if (section == QLatin1String("report") && key.compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
            // Only a web address: the updater posts to it and nothing else.
            if (value.startsWith(QLatin1String("https://")) || value.startsWith(QLatin1String("http://")))
                policy.m_reportUrl = value;
            else
                policy.m_logLines << where + QStringLiteral(": [report] url is not an http(s) address; nothing is reported");
        } else if (section == QLatin1String("endpoints") && endpointVariables().contains(key)) {
            // Variable names have to match in exact letter case, unlike the keys of the other
            // sections.
            policy.m_endpoints[key] = value;
        } else if (section == QLatin1String("navigation") &&
                   key.compare(QLatin1String("allowed_hosts"), Qt::CaseInsensitive) == 0) {
            QStringList hosts;
            for (const QString &item : value.split(QLatin1Char(','))) {
                if (item.trimmed().isEmpty())
                    continue;
                // An entry of the wrong form is left out: the window then opens fewer sites, never more.
                const auto host = HostList::parse(item);
                // A new host is added, a repeated or empty one is passed over silently, and only
                // an item that does not parse is logged.
                if (host && !host->isEmpty() && !hosts.contains(host->first()))
                    hosts << host->first();
                else if (!host)
                    policy.m_logLines << where + QStringLiteral(": allowed host \"%1\" is not a host name, left out")
                                                     .arg(item.trimmed());
            }
            // Assigned even when no item was usable: an empty list is then set, which is not the
            // same as having no allowed_hosts line.
            policy.m_allowedHosts = hosts;
        } else if (section == QLatin1String("browser") && browserKeys().contains(key.toLower())) {
            // Stored in lower case, so "Download_Folder" is found under "download_folder".
            policy.m_browser[key.toLower()] = value;
        } else if (section == QLatin1String("network") && networkKeys().contains(key.toLower())) {
            policy.m_network[key.toLower()] = value;
        } else {
            // Also takes entries above the first section header, where the section name is still
            // empty, and known keys placed under the wrong section.
            policy.m_logLines << where + QStringLiteral(": %1 is not a setting of [%2], ignored").arg(key, section);
        }
    }
    return policy;
}

// Always returns a policy. Unless the file was trusted and could be opened, its settings are the
// defaults, and standing() tells the reason.
Policy Policy::loadFrom(const QString &path, uid_t owner)
{
    const FileFacts file = FileFacts::of(path);
    const FileFacts folder = FileFacts::of(QFileInfo(path).absolutePath());
    Standing standing = judge(file, folder, owner);
    Policy policy;
    if (standing == Standing::Trusted) {
        QFile reader(path);
        if (reader.open(QIODevice::ReadOnly))
            policy = parse(reader.read(maxPolicyBytes));
        else
            standing = Standing::Unreadable;
    }
    // Path and standing are set after parsing, because the assignment from parse replaces the
    // whole object and would wipe them.
    policy.m_path = path;
    policy.m_standing = standing;
    // Most machines have no policy: only one that is there is worth a line.
    if (standing != Standing::Missing)
        policy.m_logLines.prepend(QStringLiteral("policy %1: %2").arg(path, describe(standing)));
    // The lines below sum up what is in effect. Versions and hosts are logged with their values;
    // the report address, endpoints, browser and network settings are mentioned without them.
    if (standing != Standing::Trusted)
        return policy;
    if (!policy.m_updatesEnabled)
        policy.m_logLines << QStringLiteral("policy: updates are turned off");
    if (!policy.m_pinnedVersion.isEmpty())
        policy.m_logLines << QStringLiteral("policy: updates are pinned at %1").arg(policy.m_pinnedVersion);
    if (!policy.m_blockedVersions.isEmpty())
        policy.m_logLines << QStringLiteral("policy: versions never offered: %1").arg(policy.m_blockedVersions.join(QStringLiteral(", ")));
    if (!policy.m_reportUrl.isEmpty())
        policy.m_logLines << QStringLiteral("policy: failed updates are reported");
    for (auto it = policy.m_endpoints.cbegin(); it != policy.m_endpoints.cend(); ++it)
        policy.m_logLines << QStringLiteral("policy: %1 is pinned").arg(it.key());
    if (policy.m_allowedHosts)
        policy.m_logLines << QStringLiteral("policy: pages only on %1").arg(policy.m_allowedHosts->join(QStringLiteral(", ")));
    for (auto it = policy.m_browser.cbegin(); it != policy.m_browser.cend(); ++it)
        policy.m_logLines << QStringLiteral("policy: [browser] %1 is set").arg(it.key());
    for (auto it = policy.m_network.cbegin(); it != policy.m_network.cend(); ++it)
        policy.m_logLines << QStringLiteral("policy: [network] %1 is set").arg(it.key());
    return policy;
}

// The key has to be given in lower case, as parse stores it. nullopt means the policy has no such
// line, while a line with nothing after "=" gives an empty string.
std::optional<QString> Policy::browserSetting(const QString &key) const
{
    const auto it = m_browser.constFind(key);
    if (it == m_browser.cend())
        return std::nullopt;
    return *it;
}

// parse looks up the lower-cased key in this list, so a name added here has to be in lower case or
// it would never match.
const QStringList &Policy::browserKeys()
{
    static const QStringList keys{QStringLiteral("download_folder"), QStringLiteral("negotiate_hosts"),
                                  QStringLiteral("client_certificate_hosts")};
    return keys;
}

// Follows the same rules as browserSetting, on the [network] map.
std::optional<QString> Policy::networkSetting(const QString &key) const
{
    const auto it = m_network.constFind(key);
    if (it == m_network.cend())
        return std::nullopt;
    return *it;
}

// Names here have to be in lower case, for the same reason as in browserKeys.
const QStringList &Policy::networkKeys()
{
    static const QStringList keys{QStringLiteral("proxy_pac_url"), QStringLiteral("proxy"), QStringLiteral("no_proxy")};
    return keys;
}

Policy Policy::load(const QProcessEnvironment &env)
{
    const QString testPath = env.value(QString::fromLatin1(testPathVariable));
    struct stat info {};
    // Only ENOENT counts as having no system policy. Another failure, such as a denied lookup,
    // keeps the system path in charge, so the test file cannot take over merely because the real
    // one could not be examined.
    const bool noSystemPolicy =
        ::lstat(QFile::encodeName(systemPath).constData(), &info) != 0 && errno == ENOENT;
    if (testPath.isEmpty() || !noSystemPolicy)
        return loadFrom(systemPath);
    Policy policy = loadFrom(testPath);
    // Put in front of the standing line that loadFrom has already placed first, so the log names
    // the substitution before its result.
    policy.m_logLines.prepend(QStringLiteral("policy: no %1; the test policy named by %2 stands in")
                                  .arg(systemPath, QString::fromLatin1(testPathVariable)));
    return policy;
}

void Policy::applyEndpoints() const
{
    // Only variables the policy names are overwritten; the rest keep the user's values. The
    // allowed hosts have to come after this loop to win over an endpoint of the same name.
    for (auto it = m_endpoints.cbegin(); it != m_endpoints.cend(); ++it)
        qputenv(it.key().toLatin1().constData(), it.value().toUtf8());
    // The navigation rule reads its hosts from ZAV_ALLOWED_HOSTS; [navigation] pins them there.
    if (m_allowedHosts)
        qputenv("ZAV_ALLOWED_HOSTS", m_allowedHosts->join(QLatin1Char(',')).toUtf8());
}

// Relies on the refusal starting with the variable's name and a space; other wording is returned
// unchanged.
QString Policy::attribute(const QString &refusal) const
{
    for (auto it = m_endpoints.cbegin(); it != m_endpoints.cend(); ++it) {
        if (refusal.startsWith(it.key() + QLatin1Char(' ')))
            return refusal + QStringLiteral(" The value is the administrator's, from %1.").arg(m_path);
    }
    return refusal;
}

// parse accepts only these names under [endpoints], so a new variable cannot be pinned until it is
// listed here.
const QStringList &Policy::endpointVariables()
{
    static const QStringList names{
        QStringLiteral("ZAV_PRIMARY_PORTAL_URL"),  QStringLiteral("ZAV_MIRROR_PORTAL_URL_1"),
        QStringLiteral("ZAV_MIRROR_PORTAL_URL_2"), QStringLiteral("ZAV_EU_PORTAL_URL"),
        QStringLiteral("ZAV_INTL_PORTAL_URL"),     QStringLiteral("ZAV_RUN_TYPE_URL"),
        QStringLiteral("ZAV_PRINT_BASE_URL"),      QStringLiteral("ZAV_UPDATE_MANIFEST_URL"),
        QStringLiteral("ZAV_UPDATE_PUBLIC_KEY"),   QStringLiteral("ZAV_CA_BUNDLE"),
        QStringLiteral("ZAV_ALLOWED_HOSTS"),
    };
    return names;
}

// noquote keeps Qt from putting quotes around each line and escaping its characters.
void Policy::writeToLog() const
{
    for (const QString &line : m_logLines)
        qCInfo(logPolicy).noquote() << line;
}
