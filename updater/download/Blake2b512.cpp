/*
 * Hashes through OpenSSL or libsodium behind one interface. The constructor settles the choice,
 * and a non-null m_context is the only record of it, which add() and finish() go by.
 */
#include "download/Blake2b512.h"

#include <openssl/evp.h>

Blake2b512::Blake2b512(Provider preferred)
{
    if (preferred == Provider::OpenSsl) {
        EVP_MD *algorithm = EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr);
        m_context = algorithm ? EVP_MD_CTX_new() : nullptr;
        // A context that cannot be initialised is dropped, so the null pointer leads to the
        // fallback below.
        if (m_context && EVP_DigestInit_ex(m_context, algorithm, nullptr) != 1) {
            EVP_MD_CTX_free(m_context);
            m_context = nullptr;
        }
        // The context holds its own reference to the algorithm.
        EVP_MD_free(algorithm);
    }
    if (!m_context)
        crypto_generichash_init(&m_fallback, nullptr, 0, digestBytes);
}

Blake2b512::~Blake2b512()
{
    EVP_MD_CTX_free(m_context);
}

void Blake2b512::add(const unsigned char *data, size_t size)
{
    if (m_context)
        EVP_DigestUpdate(m_context, data, size);
    else
        crypto_generichash_update(&m_fallback, data, size);
}

Blake2b512::Digest Blake2b512::finish()
{
    Digest digest{};
    if (m_context) {
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest.data(), &length);
    } else {
        crypto_generichash_final(&m_fallback, digest.data(), digest.size());
    }
    return digest;
}
