/*
 * Checks Blake2b512 against known digests with each of its two providers. A row gives the input,
 * the size of the pieces it is fed in and the expected digest; digestOf turns the first two into
 * hex for one provider. The two rows of a million bytes expect the same digest, so how the input
 * is cut must not matter.
 */
#include "download/Blake2b512.h"
#include "NamedRows.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {
struct HashCase
{
    std::string name;
    QByteArray input;
    size_t pieceBytes; // fed in pieces of this size; 0: in one piece
    const char *digestHex;
};

QByteArray digestOf(Blake2b512::Provider provider, const HashCase &row)
{
    Blake2b512 hash(provider);
    // Without this, a hasher using the other implementation would still give the right digest and
    // go unnoticed.
    EXPECT_EQ(hash.provider(), provider);
    const auto *data = reinterpret_cast<const unsigned char *>(row.input.constData());
    const size_t size = size_t(row.input.size());
    // An empty input gets a piece of 1 but never enters the loop, so finish runs with no add
    // before it.
    const size_t piece = row.pieceBytes > 0 ? row.pieceBytes : (size > 0 ? size : 1);
    // The last piece may be short: 1000000 bytes in pieces of 129 make 7751 full ones and one of
    // 121.
    for (size_t done = 0; done < size; done += piece)
        hash.add(data + done, std::min(piece, size - done));
    const Blake2b512::Digest digest = hash.finish();
    return QByteArray(reinterpret_cast<const char *>(digest.data()), int(digest.size())).toHex();
}

class Blake2b512Table : public testing::TestWithParam<HashCase>
{
};
} // namespace

// Known answers (the first two are RFC 7693's), from both implementations, whole and in pieces that
// do not line up with BLAKE2b's 128-byte blocks.
TEST_P(Blake2b512Table, BothImplementationsGiveTheKnownDigest)
{
    const HashCase &row = GetParam();
    EXPECT_EQ(digestOf(Blake2b512::Provider::OpenSsl, row), QByteArray(row.digestHex));
    EXPECT_EQ(digestOf(Blake2b512::Provider::Libsodium, row), QByteArray(row.digestHex));
}

// Digests are written in lower case, as toHex gives them. Pieces of 129 bytes start one byte
// further into a 128-byte block each time, so they meet many different fill levels of a block.
INSTANTIATE_TEST_SUITE_P(
    Table, Blake2b512Table,
    testing::Values(
        HashCase{"nothing", QByteArray(), 0,
                 "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a"
                 "685b1448b755d56f701afe9be2ce"},
        HashCase{"abc", QByteArray("abc"), 0,
                 "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d3"
                 "8aa8dbf1925ab92386edd4009923"},
        HashCase{"a million a in pieces of 1000", QByteArray(1000000, 'a'), 1000,
                 "98fb3efb7206fd19ebf69b6f312cf7b64e3b94dbe1a17107913975a793f177e1d077609d7fba363cbba00d05f7aa4e4fa871"
                 "5d6428104c0a75643b0ff3fd3eaf"},
        HashCase{"a million a in pieces of 129", QByteArray(1000000, 'a'), 129,
                 "98fb3efb7206fd19ebf69b6f312cf7b64e3b94dbe1a17107913975a793f177e1d077609d7fba363cbba00d05f7aa4e4fa871"
                 "5d6428104c0a75643b0ff3fd3eaf"}),
    NamedRows());
