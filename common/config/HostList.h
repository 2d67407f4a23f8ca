#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A comma-separated list of host names as an administrator writes it ("idp.example.com, sso.example.org").
// Each entry is a host name, a plain dotted IPv4 address or a bracketed IPv6 address, without scheme,
// port, path or wildcard: the launcher trusts exactly the hosts listed, so an entry must name one host
// and show it as every URL parser reads it.
namespace HostList {

// The hosts in lower case (IPv6 without brackets, as URLs report their host), or nothing when an entry
// has another form. Blanks around entries are ignored; an empty or blank text is an empty list.
std::optional<QStringList> parse(const QString &text);

// What parse() accepts, for messages that ask for a value of that form.
extern const char *const formDescription;

} // namespace HostList
