#include "download/WrittenFileHasher.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// A file the test writes and the hasher reads back through the same descriptor.
class WrittenFile
{
public:
    WrittenFile() : m_file(m_dir.filePath(QStringLiteral("package.part")))
    {
        m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    int fd() const { return m_file.handle(); }
    bool write(const char *data, qint64 size) { return m_file.write(data, size) == size; }

private:
    QTemporaryDir m_dir;
    QFile m_file;
};

// Writes body from `from` on in pieces of irregular sizes, as a network delivers them, telling the
// hasher after each.
bool writeInPieces(WrittenFile &file, WrittenFileHasher &hasher, const QByteArray &body, qsizetype from, quint32 seed)
{
    QRandomGenerator generator(seed);
    for (qsizetype at = from; at < body.size();) {
        const qsizetype piece = qMin<qsizetype>(body.size() - at, 1 + generator.bounded(300000));
        if (!file.write(body.constData() + at, piece))
            return false;
        at += piece;
        hasher.written(at);
    }
    return true;
}

// A consumer held at a gate until the test opens it.
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    std::condition_variable arrived;
    bool open = false;
    std::atomic<int> waiting{0};

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        arrived.notify_all();
        opened.wait(lock, [this] { return open; });
    }
    // True once the consumer waits at the gate; false if it did not come within the time.
    bool waitForArrival()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10), [this] { return waiting.load() > 0; });
    }
    void openIt()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

struct SizeCase
{
    const char *name;
    int bodyBytes;
    int keptBytes; // in the file before the hasher starts, as a continued download has
    size_t windowBytes;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class WrittenFileHasherSizes : public ::testing::TestWithParam<SizeCase>
{
};

// The consumer sees the file byte for byte and in order, kept bytes first, whatever the window and
// however the pieces fall against pages; so its hash is the hash of the whole file.
TEST_P(WrittenFileHasherSizes, ConsumerSeesTheWholeFileInOrder)
{
    const SizeCase &c = GetParam();
    const QByteArray body = randomBytes(c.bodyBytes, 7);
    WrittenFile file;
    ASSERT_TRUE(file.write(body.constData(), c.keptBytes));
    QByteArray seen;
    std::thread::id consumerThread;
    {
        WrittenFileHasher hasher(
            file.fd(), c.keptBytes,
            [&](const char *data, size_t size) {
                consumerThread = std::this_thread::get_id();
                seen.append(data, qsizetype(size));
            },
            c.windowBytes);
        ASSERT_TRUE(writeInPieces(file, hasher, body, c.keptBytes, 11));
        ASSERT_TRUE(hasher.finish());
        EXPECT_TRUE(hasher.error().isEmpty());
        EXPECT_EQ(hasher.hashed(), qint64(body.size()));
    }
    EXPECT_EQ(seen.size(), body.size());
    EXPECT_EQ(QCryptographicHash::hash(seen, QCryptographicHash::Blake2b_512),
              QCryptographicHash::hash(body, QCryptographicHash::Blake2b_512));
    if (c.bodyBytes > 0)
        EXPECT_NE(consumerThread, std::this_thread::get_id()); // hashed on a thread of its own
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenFileHasherSizes,
                         ::testing::Values(SizeCase{"empty file", 0, 0, 4096},
                                           SizeCase{"smaller than a page", 1000, 0, 4096},
                                           SizeCase{"window smaller than a page", 100000, 0, 1000},
                                           SizeCase{"kept bytes ending mid-page", 3 * 1024 * 1024 + 17, 5000, 65536},
                                           SizeCase{"only kept bytes", 200000, 200000, 65536},
                                           SizeCase{"the updater's window", 9 * 1024 * 1024 + 3, 0, 1024 * 1024}),
                         NamedRows());

// However slow the hash, the writer goes on: the file holds what waits. A cancel then ends a finish
// that waits for the held hash.
TEST(WrittenFileHasher, TheWriterNeverWaitsForTheHash)
{
    const QByteArray body = randomBytes(3 * 1024 * 1024, 5);
    WrittenFile file;
    Gate gate;
    QByteArray seen;
    WrittenFileHasher hasher(
        file.fd(), 0,
        [&](const char *data, size_t size) {
            gate.pass();
            seen.append(data, qsizetype(size));
        },
        65536);
    // Everything is written and announced while the hash is held at its first window.
    ASSERT_TRUE(writeInPieces(file, hasher, body, 0, 3));
    EXPECT_TRUE(gate.waitForArrival()) << "the hash never took a window";
    EXPECT_LE(hasher.hashed(), 65536);
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(hasher.finish(&cancelled));
    EXPECT_EQ(gate.waiting.load(), 1);
    gate.openIt(); // lets the destructor join the hashing thread, which stops after its window
}

// A writer that announces more than the file holds (the file cut short behind its back) gets an error,
// not a hash of bytes that are not there.
TEST(WrittenFileHasher, BytesMissingFromTheFileAreAnErrorNotACrash)
{
    const QByteArray body = randomBytes(100000, 9);
    WrittenFile file;
    ASSERT_TRUE(file.write(body.constData(), body.size()));
    QByteArray seen;
    WrittenFileHasher hasher(file.fd(), 0, [&](const char *data, size_t size) { seen.append(data, qsizetype(size)); },
                             4096);
    hasher.written(body.size() + 50000);
    EXPECT_FALSE(hasher.finish());
    EXPECT_TRUE(hasher.error().contains(QStringLiteral("shorter")));
    EXPECT_LE(seen.size(), body.size());
    EXPECT_TRUE(body.startsWith(seen));
}
} // namespace
