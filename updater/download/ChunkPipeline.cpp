/*
 * Passes bytes between two threads through a bounded queue of blocks. The receiving thread fills
 * m_filling without a lock and moves it into the queue under m_mutex; consume() takes blocks out
 * and runs the consumer with the mutex released. One condition variable serves both directions, so
 * each waiting side tests its own condition again after waking. finish() ends the input and waits
 * for the consumer's last block.
 */
#include "ChunkPipeline.h"

#include <chrono>

namespace {
// How often a waiting side looks at its cancel flag, which nobody signals.
constexpr std::chrono::milliseconds cancelCheck(50);
} // namespace

ChunkPipeline::ChunkPipeline(Consumer consumer, size_t blockBytes, size_t maxBlocks)
    : m_consumer(std::move(consumer)), m_blockBytes(blockBytes > 0 ? blockBytes : 1),
      m_maxBlocks(maxBlocks > 0 ? maxBlocks : 1), m_thread([this] { consume(); })
{
}

ChunkPipeline::~ChunkPipeline()
{
    stop();
    m_thread.join();
}

bool ChunkPipeline::push(const char *data, size_t size, const CancelFlag *cancelled)
{
    while (size > 0) {
        // After a hand-over m_filling is a new vector without capacity, which is the sign to fetch
        // a spare block.
        if (m_filling.capacity() < m_blockBytes) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spare.empty()) {
                m_filling = std::move(m_spare.back());
                m_spare.pop_back();
            }
            m_filling.clear();
        }
        m_filling.reserve(m_blockBytes);
        const size_t room = m_blockBytes - m_filling.size();
        // With blocks of 4 bytes, a push of 10 hands over 4 and 4 and keeps 2, which go out below
        // only if the queue is empty.
        const size_t taken = size < room ? size : room;
        m_filling.insert(m_filling.end(), data, data + taken);
        data += taken;
        size -= taken;
        if (m_filling.size() == m_blockBytes && !handOver(cancelled))
            return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed || m_stopped)
        return false;
    // An idle consumer gets what there is at once: on a slow link the bytes reach the file as they
    // arrive instead of once a whole block has come together.
    if (!m_filling.empty() && m_queue.empty()) {
        m_queue.push_back(std::move(m_filling));
        m_filling = Block();
        m_changed.notify_all();
    }
    return true;
}

bool ChunkPipeline::finish(const CancelFlag *cancelled)
{
    if (!m_filling.empty() && !handOver(cancelled))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_noMoreInput = true;
    m_changed.notify_all();
    // An empty queue would not be enough to wait for, as the last block leaves it before it is
    // consumed.
    if (!waitFor([this] { return m_consumerDone; }, cancelled, lock)) {
        m_stopped = true;
        m_changed.notify_all();
        return false;
    }
    // stop() also lets the consumer finish, so m_consumerDone alone does not mean that every byte
    // was taken.
    return !m_failed && !m_stopped;
}

void ChunkPipeline::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_queue.clear();
    m_changed.notify_all();
}

QString ChunkPipeline::error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

bool ChunkPipeline::handOver(const CancelFlag *cancelled)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // False only through the cancel flag; failure and stop end the wait too and are told apart
    // below.
    const bool room = waitFor([this] { return m_queue.size() < m_maxBlocks || m_failed || m_stopped; }, cancelled, lock);
    if (!room || m_failed || m_stopped) {
        m_filling.clear();
        return false;
    }
    m_queue.push_back(std::move(m_filling));
    m_filling = Block();
    m_changed.notify_all();
    return true;
}

bool ChunkPipeline::waitFor(const std::function<bool()> &ready, const CancelFlag *cancelled,
                            std::unique_lock<std::mutex> &lock)
{
    while (!ready()) {
        if (cancelled && cancelled->load())
            return false;
        // The timeout bounds how late a cancel is noticed, about 50 ms; other changes arrive by
        // notification.
        m_changed.wait_for(lock, cancelCheck);
    }
    return true;
}

void ChunkPipeline::consume()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // This wait has no timeout, so whoever changes one of these conditions must notify.
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_noMoreInput || m_stopped; });
        if (m_stopped || m_queue.empty())
            break; // stopped, or every block is consumed
        Block block = std::move(m_queue.front());
        m_queue.pop_front();
        m_changed.notify_all(); // room for the receiving side
        // The consumer may be slow; holding the mutex here would block push() for as long.
        lock.unlock();
        QString error;
        const bool ok = m_consumer(block.data(), block.size(), &error);
        lock.lock();
        if (!ok) {
            m_failed = true;
            m_error = error.isEmpty() ? QStringLiteral("the consumer stopped") : error;
            m_queue.clear();
            break;
        }
        // Clearing keeps a vector's capacity, so a spare saves an allocation. Two are kept at
        // most, and further blocks are freed.
        if (m_spare.size() < 2) {
            block.clear();
            m_spare.push_back(std::move(block));
        }
    }
    // Reached on every way out of the loop, including failure, or finish() would go on waiting.
    m_consumerDone = true;
    m_changed.notify_all();
}
