#include "Minisign.h"

#include <BuildDefaults.h>

#include <QList>

#include <algorithm>
#include <cstring>

namespace {
const QByteArray UntrustedPrefix = "untrusted comment: ";
const QByteArray TrustedPrefix = "trusted comment: ";
const char PrehashedAlgorithm[2] = {'E', 'D'};

std::optional<QByteArray> strictBase64(const QByteArray &text, int expectedSize)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

template <size_t N>
void copyInto(std::array<unsigned char, N> &target, const QByteArray &source, int offset)
{
    std::memcpy(target.data(), source.constData() + offset, N);
}
} // namespace

Minisign::Minisign(const QByteArray &trustedKey, const QByteArray &signatureFile)
{
    m_sodiumReady = sodium_init() >= 0;
    if (!m_sodiumReady)
        return;
    m_key = parsePublicKey(trustedKey);
    m_signature = parseSignature(signatureFile);
}

void Minisign::addData(const char *data, size_t size)
{
    if (m_sodiumReady)
        m_hash.add(reinterpret_cast<const unsigned char *>(data), size);
}

Minisign::Result Minisign::verify()
{
    if (!m_key)
        return Result::NoTrustedKey;
    if (!m_signature)
        return Result::MalformedSignature;
    const Signature &sig = *m_signature;
    if (std::memcmp(sig.algorithm.data(), PrehashedAlgorithm, 2) != 0)
        return Result::UnsupportedAlgorithm;
    if (sig.keyId != m_key->keyId)
        return Result::KeyMismatch;

    const Blake2b512::Digest digest = m_hash.finish();
    if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), m_key->key.data()) != 0)
        return Result::BadSignature;

    // The global signature binds the trusted comment to the file's signature.
    QByteArray signedComment(reinterpret_cast<const char *>(sig.signature.data()), int(sig.signature.size()));
    signedComment += sig.trustedComment;
    if (crypto_sign_verify_detached(sig.globalSignature.data(),
                                    reinterpret_cast<const unsigned char *>(signedComment.constData()),
                                    size_t(signedComment.size()), m_key->key.data()) != 0)
        return Result::BadTrustedComment;
    return Result::Valid;
}

QByteArray Minisign::trustedComment() const
{
    return m_signature ? m_signature->trustedComment : QByteArray();
}

QByteArray Minisign::trustedKey()
{
    const QByteArray fromEnvironment = qgetenv("ZAV_UPDATE_PUBLIC_KEY");
    if (!fromEnvironment.trimmed().isEmpty())
        return fromEnvironment.trimmed();
    return QByteArray(ZAV_DEFAULT_UPDATE_PUBLIC_KEY).trimmed();
}

std::optional<Minisign::PublicKey> Minisign::parsePublicKey(const QByteArray &line)
{
    // "Ed" + key id (8) + Ed25519 key (32)
    const auto bytes = strictBase64(line.trimmed(), 2 + 8 + int(crypto_sign_PUBLICKEYBYTES));
    if (!bytes || !bytes->startsWith("Ed"))
        return std::nullopt;
    PublicKey key;
    copyInto(key.keyId, *bytes, 2);
    copyInto(key.key, *bytes, 10);
    return key;
}

std::optional<Minisign::Signature> Minisign::parseSignature(const QByteArray &file)
{
    QList<QByteArray> lines = file.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 4 || !lines[0].startsWith(UntrustedPrefix) || !lines[2].startsWith(TrustedPrefix))
        return std::nullopt;

    // algorithm (2) + key id (8) + signature (64)
    const auto signatureLine = strictBase64(lines[1], 2 + 8 + int(crypto_sign_BYTES));
    const auto globalLine = strictBase64(lines[3], int(crypto_sign_BYTES));
    if (!signatureLine || !globalLine)
        return std::nullopt;
    Signature sig;
    copyInto(sig.algorithm, *signatureLine, 0);
    copyInto(sig.keyId, *signatureLine, 2);
    copyInto(sig.signature, *signatureLine, 10);
    sig.trustedComment = lines[2].mid(TrustedPrefix.size());
    copyInto(sig.globalSignature, *globalLine, 0);
    return sig;
}
