#pragma once

#include <sodium.h>

#include <array>
#include <cstddef>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// BLAKE2b with a 64-byte digest and no key, fed in pieces: the hash that a prehashed minisign
// signature signs. The package's hash sets the pace of its download, and OpenSSL's BLAKE2b runs
// about twice as fast here as libsodium's (0.46 s against 0.89 s for 508 MiB); libsodium's serves
// where OpenSSL offers none (a configuration limited to FIPS algorithms).
class Blake2b512
{
public:
    static constexpr size_t digestBytes = 64;
    using Digest = std::array<unsigned char, digestBytes>;

    enum class Provider { OpenSsl, Libsodium };
    explicit Blake2b512(Provider preferred = Provider::OpenSsl);
    ~Blake2b512();

    Blake2b512(const Blake2b512 &) = delete;
    Blake2b512 &operator=(const Blake2b512 &) = delete;

    // The implementation in use: OpenSsl can fall back to Libsodium.
    Provider provider() const { return m_context ? Provider::OpenSsl : Provider::Libsodium; }

    void add(const unsigned char *data, size_t size);
    // The digest of everything added; call once, after the last add().
    Digest finish();

private:
    EVP_MD_CTX *m_context = nullptr;
    crypto_generichash_state m_fallback;
};
