#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Carries a body from the thread that receives it to a thread of its own that consumes it (writes and
// hashes the package), so that neither waits for the other. While the consumer is busy, pieces are
// gathered into blocks of blockBytes; at most maxBlocks wait at a time, and the receiving side waits
// while they do, so memory stays bounded however fast the network is. The consumer sees every byte
// once, in order.
class ChunkPipeline
{
public:
    // Runs on the pipeline's thread; false stops the pipeline (the reason goes to error()).
    using Consumer = std::function<bool(const char *data, size_t size, QString *error)>;
    using CancelFlag = std::atomic<bool>;

    explicit ChunkPipeline(Consumer consumer, size_t blockBytes = 1024 * 1024, size_t maxBlocks = 8);
    // Drops what still waits and joins the thread once it has finished its current block.
    ~ChunkPipeline();

    ChunkPipeline(const ChunkPipeline &) = delete;
    ChunkPipeline &operator=(const ChunkPipeline &) = delete;

    // Receiving thread. False once the consumer has failed, or when cancelled turned true while
    // waiting for room; then nothing more is taken.
    bool push(const char *data, size_t size, const CancelFlag *cancelled = nullptr);
    // Hands over the rest and waits until the consumer has taken every byte. False when it failed or
    // when cancelled turned true first (what still waited is then dropped).
    bool finish(const CancelFlag *cancelled = nullptr);
    // Stops at once: the consumer finishes its current block, what still waits is dropped.
    void stop();

    // Why the consumer stopped; empty while it has not failed.
    QString error() const;

private:
    using Block = std::vector<char>;

    void consume();
    bool handOver(const CancelFlag *cancelled);
    bool waitFor(const std::function<bool()> &ready, const CancelFlag *cancelled, std::unique_lock<std::mutex> &lock);

    Consumer m_consumer;
    const size_t m_blockBytes;
    const size_t m_maxBlocks;

    Block m_filling; // receiving thread only

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_queue;
    std::vector<Block> m_spare; // emptied blocks, used again instead of new allocations
    bool m_noMoreInput = false;
    bool m_stopped = false;
    bool m_failed = false;
    bool m_consumerDone = false;
    QString m_error;

    std::thread m_thread; // last: starts once everything above exists
};
