#include "ChunkPipeline.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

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

// Pushes body in pieces of irregular sizes, as a network delivers them.
bool pushInPieces(ChunkPipeline &pipeline, const QByteArray &body, quint32 seed)
{
    QRandomGenerator generator(seed);
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype piece = qMin<qsizetype>(body.size() - at, 1 + generator.bounded(70000));
        if (!pipeline.push(body.constData() + at, size_t(piece)))
            return false;
        at += piece;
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
    size_t blockBytes;
    size_t maxBlocks;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChunkPipelineSizes : public ::testing::TestWithParam<SizeCase>
{
};

// What the consumer writes and hashes is the body, byte for byte and in order, whatever the block
// sizes; the hash taken piece by piece on the other thread is the hash of the whole.
TEST_P(ChunkPipelineSizes, ConsumerSeesTheWholeBodyInOrder)
{
    const SizeCase &c = GetParam();
    const QByteArray body = randomBytes(c.bodyBytes, 7);
    QByteArray seen;
    QCryptographicHash hash(QCryptographicHash::Blake2b_512);
    std::thread::id consumerThread;
    {
        ChunkPipeline pipeline(
            [&](const char *data, size_t size, QString *) {
                consumerThread = std::this_thread::get_id();
                seen.append(data, qsizetype(size));
                hash.addData(QByteArrayView(data, qsizetype(size)));
                return true;
            },
            c.blockBytes, c.maxBlocks);
        ASSERT_TRUE(pushInPieces(pipeline, body, 11));
        ASSERT_TRUE(pipeline.finish());
        EXPECT_TRUE(pipeline.error().isEmpty());
    }
    EXPECT_EQ(seen.size(), body.size());
    EXPECT_TRUE(seen == body);
    EXPECT_EQ(hash.result(), QCryptographicHash::hash(body, QCryptographicHash::Blake2b_512));
    if (c.bodyBytes > 0)
        EXPECT_NE(consumerThread, std::this_thread::get_id()); // consumed on a thread of its own
}

INSTANTIATE_TEST_SUITE_P(Table, ChunkPipelineSizes,
                         ::testing::Values(SizeCase{"empty body", 0, 1024, 4},
                                           SizeCase{"smaller than one block", 1000, 4096, 4},
                                           SizeCase{"exactly two blocks", 8192, 4096, 4},
                                           SizeCase{"many blocks, one waiting at a time", 3 * 1024 * 1024 + 17, 65536, 1},
                                           SizeCase{"default blocks", 5 * 1024 * 1024 + 3, 1024 * 1024, 8}),
                         NamedRows());

// However slow the consumer, the receiving side holds at most maxBlocks waiting blocks, plus the one
// it fills and the one being consumed.
TEST(ChunkPipeline, ReceivingWaitsWhileTheQueueIsFull)
{
    Gate gate;
    std::atomic<qint64> consumed{0};
    ChunkPipeline pipeline(
        [&](const char *, size_t size, QString *) {
            gate.pass();
            consumed += qint64(size);
            return true;
        },
        1000, 3);
    std::atomic<qint64> pushed{0};
    std::atomic<bool> pushing{true};
    std::thread receiver([&] {
        const QByteArray piece(500, 'x');
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(pipeline.push(piece.constData(), size_t(piece.size())));
            pushed += piece.size();
        }
        pushing = false;
    });
    // The consumer holds its first block at the gate; the receiver fills the queue and must stop.
    EXPECT_TRUE(gate.waitForArrival()) << "the consumer never took a block";
    for (int i = 0; i < 200 && pushing; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(pushing.load()) << "the receiver never waited";
    EXPECT_LE(pushed.load(), 1000 * (3 + 1 + 1));
    gate.openIt();
    receiver.join();
    EXPECT_TRUE(pipeline.finish());
    EXPECT_EQ(consumed.load(), 40 * 500);
}

// A cancel while the receiving side waits for room ends the wait without the consumer moving on.
TEST(ChunkPipeline, CancelEndsAWaitingPushAndFinish)
{
    Gate gate;
    ChunkPipeline pipeline(
        [&](const char *, size_t, QString *) {
            gate.pass();
            return true;
        },
        100, 1);
    std::atomic<bool> cancelled{false};
    std::atomic<bool> pushResult{true};
    std::thread receiver([&] {
        const QByteArray piece(100, 'x');
        bool ok = true;
        for (int i = 0; i < 1000 && ok; ++i)
            ok = pipeline.push(piece.constData(), size_t(piece.size()), &cancelled);
        pushResult = ok;
    });
    EXPECT_TRUE(gate.waitForArrival()) << "the consumer never took a block";
    cancelled = true;
    receiver.join(); // returns although the consumer is still held
    EXPECT_FALSE(pushResult.load());
    EXPECT_EQ(gate.waiting.load(), 1);
    EXPECT_FALSE(pipeline.finish(&cancelled));
    gate.openIt(); // lets the destructor join the consumer
}

// A consumer that cannot write stops the pipeline: the receiving side hears of it, finish reports it
// with the consumer's reason, and no later block reaches the consumer.
TEST(ChunkPipeline, AWriteErrorStopsTheTransferAndIsReported)
{
    int calls = 0;
    ChunkPipeline pipeline(
        [&](const char *, size_t, QString *error) {
            if (++calls < 3)
                return true;
            *error = QStringLiteral("No space left on device");
            return false;
        },
        1000, 2);
    const QByteArray body = randomBytes(100000, 3);
    EXPECT_FALSE(pushInPieces(pipeline, body, 5));
    EXPECT_FALSE(pipeline.finish());
    EXPECT_EQ(pipeline.error(), QStringLiteral("No space left on device"));
    EXPECT_EQ(calls, 3);
}

// Stopping drops what still waits: the consumer ends after its current block.
TEST(ChunkPipeline, StopDropsWhatStillWaits)
{
    Gate gate;
    std::atomic<int> calls{0};
    auto pipeline = std::make_unique<ChunkPipeline>(
        [&](const char *, size_t, QString *) {
            ++calls;
            gate.pass();
            return true;
        },
        100, 8);
    const QByteArray body(500, 'x');
    ASSERT_TRUE(pipeline->push(body.constData(), size_t(body.size())));
    EXPECT_TRUE(gate.waitForArrival()) << "the consumer never took a block";
    pipeline->stop();
    gate.openIt();
    pipeline.reset(); // joins
    EXPECT_EQ(calls.load(), 1);
}
} // namespace
