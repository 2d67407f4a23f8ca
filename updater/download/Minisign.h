#pragma once

#include "download/Blake2b512.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sodium.h>

#include <array>
#include <optional>
#include <vector>

// Checks a file against a minisign signature made by one of the keys we trust (more than one, so that
// a new key can be rolled out before packages are signed with it). The file is fed in pieces
// as it arrives, so it never has to be held in memory. Only prehashed signatures ("ED": Ed25519 over
// the BLAKE2b-512 digest of the file) are accepted; the legacy form signs the raw file and would need
// it whole.
class Minisign
{
public:
    enum class Result {
        Valid,
        NoTrustedKey,         // no key configured, or one of them is not a minisign public key
        MalformedSignature,   // missing, bad base64, wrong length or layout
        UnsupportedAlgorithm, // anything but a prehashed signature, the legacy "Ed" form included
        KeyMismatch,          // signed by a key we do not trust
        BadSignature,         // the file was changed
        BadTrustedComment,    // the trusted comment was changed
    };

    // trustedKeys: the base64 lines of minisign public key files, comma separated. signatureFile: the
    // whole .minisig text.
    Minisign(const QByteArray &trustedKeys, const QByteArray &signatureFile);

    void addData(const char *data, size_t size);
    // Ends the file; call once, after the last addData().
    Result verify();
    // The comment the signature vouches for; only to be trusted once verify() returned Valid.
    QByteArray trustedComment() const;

    // The id of the key that made the signature, as minisign prints it (keyIdText); empty when the
    // signature could not be read.
    QString signatureKeyId() const;
    // The ids of the keys we trust, in their order.
    QStringList trustedKeyIds() const;
    // Why verify() gave what it gave, in words for the log.
    QString describe(Result result) const;

    // The keys this build trusts: ZAV_UPDATE_PUBLIC_KEY from the environment, else the ones built in.
    static QByteArray trustedKey();
    // Empty when keys (the form of ZAV_UPDATE_PUBLIC_KEY) is blank or one or more public keys, comma
    // separated; else the message that refuses the setting at start.
    static QString checkTrustedKeys(const QByteArray &keys);
    // A key id (little-endian, as stored in keys and signatures) in 16 upper-case hex digits.
    static QString keyIdText(const std::array<unsigned char, 8> &keyId);

private:
    struct PublicKey
    {
        std::array<unsigned char, 8> keyId;
        std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
    };
    struct Signature
    {
        std::array<unsigned char, 2> algorithm;
        std::array<unsigned char, 8> keyId;
        std::array<unsigned char, crypto_sign_BYTES> signature;
        QByteArray trustedComment;
        std::array<unsigned char, crypto_sign_BYTES> globalSignature;
    };

    static std::optional<PublicKey> parsePublicKey(const QByteArray &line);
    static std::optional<std::vector<PublicKey>> parsePublicKeys(const QByteArray &list);
    static std::optional<Signature> parseSignature(const QByteArray &file);

    std::vector<PublicKey> m_keys; // empty: none, or one of them unreadable
    std::optional<Signature> m_signature;
    Blake2b512 m_hash;
    bool m_sodiumReady = false;
};
