/*
 * Verifies a file against a minisign signature while its bytes stream past. The constructor parses
 * the key list and the signature text and reports no error itself: a failed parse leaves a member
 * empty, and verify() turns that into a result. addData() feeds the running hash in file order,
 * then verify() ends the hash and checks two signatures with the same key. The id and text
 * functions read only what the constructor parsed.
 */
#include "download/Minisign.h"

#include <BuildDefaults.h>

#include <QList>

#include <algorithm>
#include <cstring>

namespace {
const QByteArray UntrustedPrefix = "untrusted comment: ";
const QByteArray TrustedPrefix = "trusted comment: ";
const char PrehashedAlgorithm[2] = {'E', 'D'};

// Decodes one base64 field whose length is known beforehand. The exact size check is what keeps
// the fixed offsets of the copyInto() calls inside the decoded bytes.
std::optional<QByteArray> strictBase64(const QByteArray &text, int expectedSize)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return std::nullopt;
    return decoded.decoded;
}

// N comes from the target array. Nothing is checked here: the source must hold at least offset + N
// bytes.
template <size_t N>
void copyInto(std::array<unsigned char, N> &target, const QByteArray &source, int offset)
{
    std::memcpy(target.data(), source.constData() + offset, N);
}
} // namespace

Minisign::Minisign(const QByteArray &trustedKeys, const QByteArray &signatureFile)
{
    // sodium_init() returns 0 the first time, 1 when already initialised and -1 on failure, so
    // each new object may call it. After a failure the keys stay empty and verify() ends in
    // NoTrustedKey.
    m_sodiumReady = sodium_init() >= 0;
    if (!m_sodiumReady)
        return;
    // An unreadable list becomes an empty one, so it ends in the same result as no list at all.
    m_keys = parsePublicKeys(trustedKeys).value_or(std::vector<PublicKey>());
    m_signature = parseSignature(signatureFile);
}

void Minisign::addData(const char *data, size_t size)
{
    if (m_sodiumReady)
        m_hash.add(reinterpret_cast<const unsigned char *>(data), size);
}

Minisign::Result Minisign::verify()
{
    // The cheap checks come first and leave the hash unfinished; from here to the key lookup, the
    // order decides which result is reported when several things are wrong.
    if (m_keys.empty())
        return Result::NoTrustedKey;
    if (!m_signature)
        return Result::MalformedSignature;
    const Signature &sig = *m_signature;
    // The comparison is case sensitive: the legacy form differs from the accepted one only in its
    // second letter.
    if (std::memcmp(sig.algorithm.data(), PrehashedAlgorithm, 2) != 0)
        return Result::UnsupportedAlgorithm;
    // The signature names its key: only that one is tried.
    const auto key = std::find_if(m_keys.cbegin(), m_keys.cend(),
                                  [&](const PublicKey &candidate) { return candidate.keyId == sig.keyId; });
    // With two trusted keys of the same id only the first in list order is used.
    if (key == m_keys.cend())
        return Result::KeyMismatch;

    // This closes the hash state, so no data can be added afterwards.
    const Blake2b512::Digest digest = m_hash.finish();
    // The signed message is the 64-byte digest, not the file itself. libsodium returns 0 for a
    // match.
    if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key->key.data()) != 0)
        return Result::BadSignature;

    // The global signature binds the trusted comment to the file's signature.
    QByteArray signedComment(reinterpret_cast<const char *>(sig.signature.data()), int(sig.signature.size()));
    // The message is the 64 raw signature bytes followed by the comment text without its prefix. A
    // comment moved over from another signature file therefore fails, even when the same key made
    // both.
    signedComment += sig.trustedComment;
    if (crypto_sign_verify_detached(sig.globalSignature.data(),
                                    reinterpret_cast<const unsigned char *>(signedComment.constData()),
                                    size_t(signedComment.size()), key->key.data()) != 0)
        return Result::BadTrustedComment;
    return Result::Valid;
}

QByteArray Minisign::trustedComment() const
{
    return m_signature ? m_signature->trustedComment : QByteArray();
}

QString Minisign::signatureKeyId() const
{
    return m_signature ? keyIdText(m_signature->keyId) : QString();
}

QStringList Minisign::trustedKeyIds() const
{
    QStringList ids;
    for (const PublicKey &key : m_keys)
        ids << keyIdText(key.keyId);
    return ids;
}

QString Minisign::describe(Result result) const
{
    // Without a default case the compiler can warn when a new Result has no text here.
    switch (result) {
    case Result::Valid:
        return QStringLiteral("signed by trusted key %1").arg(signatureKeyId());
    case Result::NoTrustedKey:
        return QStringLiteral("no update key is trusted (ZAV_UPDATE_PUBLIC_KEY)");
    case Result::MalformedSignature:
        return QStringLiteral("the signature is missing or malformed");
    case Result::UnsupportedAlgorithm:
        return QStringLiteral("the signature is not a prehashed one (minisign -S without -l)");
    case Result::KeyMismatch:
        return QStringLiteral("signed by key %1, which is not trusted (trusted: %2)")
            .arg(signatureKeyId(), trustedKeyIds().join(QStringLiteral(", ")));
    case Result::BadSignature:
        return QStringLiteral("the package does not match its signature by key %1").arg(signatureKeyId());
    case Result::BadTrustedComment:
        return QStringLiteral("the trusted comment does not match its signature by key %1").arg(signatureKeyId());
    }
    return {};
}

QString Minisign::keyIdText(const std::array<unsigned char, 8> &keyId)
{
    // minisign prints the id as a little-endian 64-bit number in upper-case hex: all 16 digits since
    // its version 0.12, without leading zeros before. The full form reads the same under either.
    quint64 number = 0;
    // Walking from the last byte to the first makes the last one the most significant: bytes 01 02
    // 03 04 05 06 07 08 give 0807060504030201, where the padding supplies the leading zero.
    for (auto byte = keyId.crbegin(); byte != keyId.crend(); ++byte)
        number = (number << 8) | *byte;
    return QString::number(number, 16).toUpper().rightJustified(16, QLatin1Char('0'));
}

QString Minisign::checkTrustedKeys(const QByteArray &keys)
{
    // Uses the constructor's own parser, so a list accepted here is readable there too. A blank
    // setting passes as well, but verify() then has no key to work with.
    if (keys.trimmed().isEmpty() || parsePublicKeys(keys))
        return {};
    return QStringLiteral("ZAV_UPDATE_PUBLIC_KEY is \"%1\", which is not one or more minisign public keys (the "
                          "base64 line of each .pub file), comma separated. Set ZAV_UPDATE_PUBLIC_KEY to a value "
                          "of that form.")
        .arg(QString::fromLatin1(keys));
}

std::optional<std::vector<Minisign::PublicKey>> Minisign::parsePublicKeys(const QByteArray &list)
{
    std::vector<PublicKey> keys;
    if (list.trimmed().isEmpty())
        return std::nullopt;
    // split() keeps empty items, so a trailing or doubled comma refuses the list. Blanks around a
    // key do no harm, as parsePublicKey() trims them.
    for (const QByteArray &item : list.split(',')) {
        const auto key = parsePublicKey(item);
        // One unreadable key refuses the whole list: a typo must not quietly drop a key.
        if (!key)
            return std::nullopt;
        keys.push_back(*key);
    }
    return keys;
}

QByteArray Minisign::trustedKey()
{
    const QByteArray fromEnvironment = qgetenv("ZAV_UPDATE_PUBLIC_KEY");
    // A variable that is set but blank counts as unset and falls through to the built-in keys.
    if (!fromEnvironment.trimmed().isEmpty())
        return fromEnvironment.trimmed();
    return QByteArray(ZAV_DEFAULT_UPDATE_PUBLIC_KEY).trimmed();
}

std::optional<Minisign::PublicKey> Minisign::parsePublicKey(const QByteArray &line)
{
    // "Ed" + key id (8) + Ed25519 key (32)
    const auto bytes = strictBase64(line.trimmed(), 2 + 8 + int(crypto_sign_PUBLICKEYBYTES));
    // Public keys carry "Ed" even when the signatures made with them are prehashed and carry "ED",
    // so this must not be compared with PrehashedAlgorithm.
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
    // Carriage returns go before the empty lines are dropped; otherwise a blank line ending in CR
    // LF would not look empty and would count as a fifth line.
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The count is tested first, so the indexing below it never runs on a short or empty file.
    if (lines.size() != 4 || !lines[0].startsWith(UntrustedPrefix) || !lines[2].startsWith(TrustedPrefix))
        return std::nullopt;

    // algorithm (2) + key id (8) + signature (64)
    const auto signatureLine = strictBase64(lines[1], 2 + 8 + int(crypto_sign_BYTES));
    const auto globalLine = strictBase64(lines[3], int(crypto_sign_BYTES));
    if (!signatureLine || !globalLine)
        return std::nullopt;
    Signature sig;
    // The algorithm is stored unchecked, so that verify() can tell an unsupported signature from a
    // malformed one.
    copyInto(sig.algorithm, *signatureLine, 0);
    copyInto(sig.keyId, *signatureLine, 2);
    copyInto(sig.signature, *signatureLine, 10);
    // Kept byte for byte, trailing blanks included: the global signature covers this exact text,
    // and trimming it would make verify() return BadTrustedComment.
    sig.trustedComment = lines[2].mid(TrustedPrefix.size());
    copyInto(sig.globalSignature, *globalLine, 0);
    return sig;
}
