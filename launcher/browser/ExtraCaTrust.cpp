/*
 * Verifies a server chain with OpenSSL against a store built anew for each call from the
 * authorities given at construction. The chain is split into its leaf and the rest, which only
 * help to build the path and earn no trust by themselves. Purpose and host must be set on the
 * context before the one verify call, whose result then covers both.
 */
#include "browser/ExtraCaTrust.h"

#include "config/CaBundle.h"

#include <QHostAddress>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {
struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Null when OpenSSL cannot parse the bytes. d2i_X509 moves the pointer it is given, hence the
// separate data variable.
X509Ptr toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()));
}
} // namespace

ExtraCaTrust::ExtraCaTrust(QList<QSslCertificate> authorities)
    : m_authorities(std::move(authorities))
{
}

ExtraCaTrust ExtraCaTrust::fromEnvironment(const QProcessEnvironment &env)
{
    const QString file = CaBundle::path(env);
    if (file.isEmpty())
        return ExtraCaTrust({});
    QString error;
    return ExtraCaTrust(QSslCertificate::fromData(CaBundle::readPem(file, &error), QSsl::Pem));
}

bool ExtraCaTrust::accepts(const QList<QSslCertificate> &chain, const QString &host) const
{
    if (m_authorities.isEmpty() || chain.isEmpty() || host.isEmpty())
        return false;
    // Qt's own verify() would also trust every system authority (and reread them on each call): the
    // engine has already refused the chain against those, so only the bundle may vouch for it here.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    for (const QSslCertificate &authority : m_authorities) {
        // The store takes its own reference, so x still frees its own.
        if (X509Ptr x = toX509(authority))
            X509_STORE_add_cert(store.get(), x.get());
    }
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)>
        intermediates(sk_X509_new_null(), [](STACK_OF(X509) *s) { sk_X509_pop_free(s, X509_free); });
    for (int i = 1; i < chain.size(); ++i) {
        // The stack takes no reference: release() hands the certificate over, and sk_X509_pop_free
        // frees it later.
        if (X509Ptr x = toX509(chain[i]))
            sk_X509_push(intermediates.get(), x.release());
    }
    const X509Ptr leaf = toX509(chain.first());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                            X509_STORE_CTX_free);
    if (!leaf || !store || !context || !intermediates ||
        X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toUtf8();
    const bool isAddress = !QHostAddress(host).isNull();
    if (isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) != 1
                  : X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size())) != 1)
        return false;
    // Errors can come back negative, so only exactly 1 counts as verified.
    return X509_verify_cert(context.get()) == 1;
}

ExtraCaTrust::Check ExtraCaTrust::check() const
{
    // Captures a copy, so the function may outlive this object.
    return [trust = *this](const QList<QSslCertificate> &chain, const QString &host) {
        return trust.accepts(chain, host);
    };
}
