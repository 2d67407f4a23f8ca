#pragma once

#include "Blake2b512.h"

#include <QByteArray>

#include <sodium.h>

#include <array>
#include <optional>

// Checks a file against a minisign signature made by the one key we trust. The file is fed in pieces
// as it arrives, so it never has to be held in memory. Only prehashed signatures ("ED": Ed25519 over
// the BLAKE2b-512 digest of the file) are accepted; the legacy form signs the raw file and would need
// it whole.
class Minisign
{
public:
    enum class Result {
        Valid,
        NoTrustedKey,         // no key configured, or it is not a minisign public key
        MalformedSignature,   // missing, bad base64, wrong length or layout
        UnsupportedAlgorithm, // anything but a prehashed signature, the legacy "Ed" form included
        KeyMismatch,          // signed by another key
        BadSignature,         // the file was changed
        BadTrustedComment,    // the trusted comment was changed
    };

    // trustedKey: the base64 line of a minisign public key file. signatureFile: the whole .minisig
    // text.
    Minisign(const QByteArray &trustedKey, const QByteArray &signatureFile);

    void addData(const char *data, size_t size);
    // Ends the file; call once, after the last addData().
    Result verify();
    // The comment the signature vouches for; only to be trusted once verify() returned Valid.
    QByteArray trustedComment() const;

    // The key this build trusts: ZAV_UPDATE_PUBLIC_KEY from the environment, else the one built in.
    static QByteArray trustedKey();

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
    static std::optional<Signature> parseSignature(const QByteArray &file);

    std::optional<PublicKey> m_key;
    std::optional<Signature> m_signature;
    Blake2b512 m_hash;
    bool m_sodiumReady = false;
};
