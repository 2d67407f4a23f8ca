#include "download/WrittenFileHasher.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// How often a finishing writer looks at its cancel flag, which nobody signals.
constexpr std::chrono::milliseconds cancelCheck(50);
} // namespace

WrittenFileHasher::WrittenFileHasher(int fd, qint64 writtenSoFar, Consumer consumer, size_t windowBytes)
    : m_fd(fd), m_consumer(std::move(consumer)), m_windowBytes(windowBytes > 0 ? windowBytes : 1),
      m_pageBytes(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096),
      m_written(writtenSoFar > 0 ? writtenSoFar : 0), m_thread([this] { run(); })
{
}

WrittenFileHasher::~WrittenFileHasher()
{
    stop();
    m_thread.join();
}

void WrittenFileHasher::written(qint64 end)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (end <= m_written)
        return;
    m_written = end;
    // A sleeping hasher is woken for a whole window only: fewer hand-overs, and on a slow link the
    // rest waits for finish(), a few milliseconds of hashing.
    if (m_waiting && qint64(m_written - m_hashed) >= qint64(m_windowBytes))
        m_changed.notify_one();
}

bool WrittenFileHasher::finish(const CancelFlag *cancelled)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_noMoreInput = true;
    m_changed.notify_all();
    while (!m_done) {
        if (cancelled && cancelled->load()) {
            m_stopped = true;
            m_changed.notify_all();
            return false;
        }
        m_changed.wait_for(lock, cancelCheck);
    }
    return m_error.isEmpty() && !m_stopped;
}

void WrittenFileHasher::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

QString WrittenFileHasher::error() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

qint64 WrittenFileHasher::hashed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hashed;
}

void WrittenFileHasher::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stopped || (m_noMoreInput && m_hashed >= m_written))
            break;
        if (!m_noMoreInput && m_written - m_hashed < qint64(m_windowBytes)) {
            m_waiting = true;
            m_changed.wait(lock, [this] {
                return m_stopped || m_noMoreInput || m_written - m_hashed >= qint64(m_windowBytes);
            });
            m_waiting = false;
            continue;
        }
        const qint64 from = m_hashed;
        const qint64 to = m_written;
        lock.unlock();
        const bool ok = hashRange(from, to);
        lock.lock();
        if (!ok)
            break;
    }
    m_done = true;
    m_changed.notify_all();
}

// Maps the written bytes a window at a time (mappings start on a page) and hands them to the consumer.
// Called without the lock; takes it to publish progress and to see a stop between windows.
bool WrittenFileHasher::hashRange(qint64 from, qint64 to)
{
    for (qint64 at = from; at < to;) {
        const qint64 mapStart = at - at % m_pageBytes;
        const qint64 mapEnd = qMin(to, at + qint64(m_windowBytes));
        // A mapping past the file's end would kill the process on access: the file must still hold
        // what the writer said it wrote.
        struct stat info;
        QString why;
        if (fstat(m_fd, &info) != 0)
            why = QString::fromLocal8Bit(strerror(errno));
        else if (info.st_size < mapEnd)
            why = QStringLiteral("the file is shorter than what was written to it");
        void *mapped = MAP_FAILED;
        if (why.isEmpty()) {
            mapped = mmap(nullptr, size_t(mapEnd - mapStart), PROT_READ, MAP_SHARED | MAP_POPULATE, m_fd, off_t(mapStart));
            if (mapped == MAP_FAILED)
                why = QString::fromLocal8Bit(strerror(errno));
        }
        if (!why.isEmpty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = QStringLiteral("cannot read the file back: %1").arg(why);
            return false;
        }
        m_consumer(static_cast<const char *>(mapped) + (at - mapStart), size_t(mapEnd - at));
        munmap(mapped, size_t(mapEnd - mapStart));
        at = mapEnd;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hashed = at;
        if (m_stopped)
            return false;
    }
    return true;
}
