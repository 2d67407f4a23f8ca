#pragma once

#include <QString>
#include <QStringList>

// The hosts that go straight to their server although a fixed proxy is set: no_proxy's form
// ("intranet.lan, .corp.example, 10.0.0.0/8, *") and the desktop's ignore list ("*.local",
// "127.0.0.0/8") alike. A name matches itself and every host under it, as libcurl reads no_proxy;
// an address matches itself or its network; "*" matches everything.
class ProxyBypass
{
public:
    ProxyBypass() = default;
    // Entries separated by commas, semicolons or spaces; a port after a name is ignored.
    static ProxyBypass parse(const QString &list);
    static ProxyBypass fromEntries(const QStringList &entries);

    bool isEmpty() const { return m_entries.isEmpty(); }
    bool matches(const QString &host) const;
    const QStringList &entries() const { return m_entries; }
    // The engine's --proxy-bypass-list value, which needs "name;.name" where libcurl takes "name".
    QString engineList() const;

private:
    QStringList m_entries; // lower case, without "*." or a leading dot
};
