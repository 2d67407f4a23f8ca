/*
 * Turns a list of hosts exempt from the proxy into cleaned-up entries, then tests hosts against
 * them or writes them out as one string. Both ways of building a list pass through the same
 * clean-up, and matching relies on it: entries are compared as lower-case text without leading or
 * trailing dots. Addresses are compared as bytes, names by their suffix.
 */
#include "net/ProxyBypass.h"

#include <QRegularExpression>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {
// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped), or nothing for a name.
struct Address
{
    std::array<unsigned char, 16> bytes{};
    bool v4 = false;
};

std::optional<Address> addressOf(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    Address address;
    unsigned char v4[4];
    if (::inet_pton(AF_INET, latin.constData(), v4) == 1) {
        address.v4 = true;
        address.bytes[10] = address.bytes[11] = 0xff;
        std::copy(v4, v4 + 4, address.bytes.begin() + 12);
        return address;
    }
    if (::inet_pton(AF_INET6, latin.constData(), address.bytes.data()) == 1)
        return address;
    return std::nullopt;
}

// "10.0.0.0/8", "fd00::/8": does address lie in it?
bool inNetwork(const Address &address, const QString &network)
{
    const int slash = network.indexOf(QLatin1Char('/'));
    const std::optional<Address> base = addressOf(network.left(slash));
    bool ok = false;
    int bits = network.mid(slash + 1).toInt(&ok);
    // The families must agree, and a missing or non-numeric prefix length matches nothing.
    if (!base || !ok || base->v4 != address.v4 || bits < 0 || bits > (base->v4 ? 32 : 128))
        return false;
    // The mapped form puts 96 bits before the IPv4 part: /12 becomes 108, which is 13 whole bytes
    // and then a mask of f0.
    if (base->v4)
        bits += 96;
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        const unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
        if ((address.bytes[i] & mask) != (base->bytes[i] & mask))
            return false;
    }
    return true;
}

QString normalised(QString entry)
{
    entry = entry.trimmed().toLower();
    if (entry.startsWith(QLatin1String("*.")))
        entry = entry.mid(2);
    else if (entry.startsWith(QLatin1Char('.')))
        entry = entry.mid(1);
    // "[::1]" and "[::1]:8080": the address without its brackets and port.
    if (entry.startsWith(QLatin1Char('['))) {
        const int close = entry.indexOf(QLatin1Char(']'));
        // An unclosed bracket gives an empty entry, which fromEntries drops.
        return close > 0 ? entry.mid(1, close - 1) : QString();
    }
    // "name:port": one colon only, or it is an IPv6 address.
    if (entry.count(QLatin1Char(':')) == 1)
        entry = entry.left(entry.indexOf(QLatin1Char(':')));
    // A fully qualified "name." is the name.
    while (entry.endsWith(QLatin1Char('.')))
        entry.chop(1);
    return entry;
}
} // namespace

ProxyBypass ProxyBypass::parse(const QString &list)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return fromEntries(list.split(separators, Qt::SkipEmptyParts));
}

ProxyBypass ProxyBypass::fromEntries(const QStringList &entries)
{
    ProxyBypass bypass;
    for (const QString &entry : entries) {
        const QString value = normalised(entry);
        // Compared after the clean-up, so "*.example.com" and "example.com" leave one entry.
        if (!value.isEmpty() && !bypass.m_entries.contains(value))
            bypass.m_entries << value;
    }
    return bypass;
}

bool ProxyBypass::matches(const QString &rawHost) const
{
    // The host gets no port removal: "example.com:80" would match only "*".
    QString host = rawHost.toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    const std::optional<Address> address = addressOf(host);
    for (const QString &entry : m_entries) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.contains(QLatin1Char('/'))) {
            if (address && inNetwork(*address, entry))
                return true;
            continue;
        }
        if (address) {
            const std::optional<Address> other = addressOf(entry);
            if (other && other->bytes == address->bytes)
                return true;
            // An address never reaches the suffix test below, which is meant for names.
            continue;
        }
        if (host == entry || host.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

// A name is written twice, as "example.com;.example.com", to cover the host and its subdomains;
// addresses, networks and "*" go in once.
QString ProxyBypass::engineList() const
{
    QStringList parts;
    for (const QString &entry : m_entries) {
        const bool isName = !addressOf(entry) && !entry.contains(QLatin1Char('/')) && entry != QLatin1String("*");
        parts << entry;
        if (isName)
            parts << QLatin1Char('.') + entry;
    }
    return parts.join(QLatin1Char(';'));
}
