#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>

#include <functional>

// The browser's side of ZAV_CA_BUNDLE. The engine has no way to add authorities, so when it reports
// a server certificate from an unknown authority, the chain it was shown is checked here against
// the bundle's authorities alone, for that host. Any other authority stays refused.
class ExtraCaTrust
{
public:
    using Check = std::function<bool(const QList<QSslCertificate> &chain, const QString &host)>;

    explicit ExtraCaTrust(QList<QSslCertificate> authorities);
    // The authorities of the file ZAV_CA_BUNDLE names; none when it is unset or unreadable.
    static ExtraCaTrust fromEnvironment(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // True only when the chain (the leaf first, possibly alone) leads to one of the bundle's
    // authorities, is valid now and names host. Main thread only.
    bool accepts(const QList<QSslCertificate> &chain, const QString &host) const;
    Check check() const;

private:
    QList<QSslCertificate> m_authorities;
};
