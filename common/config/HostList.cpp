/*
 * Turns comma-separated text into a list of distinct lower-case hosts. parse() splits and trims,
 * and parseHost() checks each entry's shape, then has QUrl read it to confirm that the host is the
 * one written.
 */
#include "config/HostList.h"

#include <QRegularExpression>
#include <QUrl>

namespace HostList {

const char *const formDescription =
    "a comma-separated list of host names without scheme, port or path (idp.example.com, sso.example.org)";

namespace {
std::optional<QString> parseHost(const QString &entry)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*|\[[0-9A-Fa-f:.]+\])$)"));
    if (!form.match(entry).hasMatch())
        return std::nullopt;
    const QUrl url(QStringLiteral("https://") + entry + QLatin1Char('/'), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // A numeric host that parsers read as another address than the one shown ("127.1", "0x7f.0.0.1",
    // "2130706433") would trust a host nobody listed.
    if (!entry.startsWith(QLatin1Char('[')) && url.host(QUrl::FullyEncoded).compare(entry, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url.host(QUrl::FullyEncoded).toLower();
}
} // namespace

std::optional<QStringList> parse(const QString &text)
{
    QStringList hosts;
    if (text.trimmed().isEmpty())
        return hosts;
    for (const QString &entry : text.split(QLatin1Char(','))) {
        const std::optional<QString> host = parseHost(entry.trimmed());
        // One bad entry refuses the whole list; a trailing comma does so too, as it leaves an
        // empty entry.
        if (!host)
            return std::nullopt;
        // The hosts compared are already lower case, so "A.example, a.example" is kept once.
        if (!hosts.contains(*host))
            hosts << *host;
    }
    return hosts;
}

} // namespace HostList
