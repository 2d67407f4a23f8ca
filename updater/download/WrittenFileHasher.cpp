#include "download/WrittenFileHasher.h"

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

// Reads the written bytes back a window at a time into one buffer and hands them to the consumer.
// Called without the lock; takes it to publish progress and to see a stop between windows.
bool WrittenFileHasher::hashRange(qint64 from, qint64 to)
{
    if (m_window.size() != m_windowBytes)
        m_window.resize(m_windowBytes);
    for (qint64 at = from; at < to;) {
        const size_t wanted = size_t(qMin(to - at, qint64(m_windowBytes)));
        size_t got = 0;
        QString why;
        while (got < wanted) {
            const ssize_t n = pread(m_fd, m_window.data() + got, wanted - got, off_t(at + qint64(got)));
            if (n > 0) {
                got += size_t(n);
            } else if (n == 0) {
                why = QStringLiteral("the file is shorter than what was written to it");
                break;
            } else if (errno != EINTR) {
                why = QString::fromLocal8Bit(strerror(errno));
                break;
            }
        }
        if (!why.isEmpty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = QStringLiteral("cannot read the file back: %1").arg(why);
            return false;
        }
        m_consumer(m_window.data(), wanted);
        at += qint64(wanted);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hashed = at;
        if (m_stopped)
            return false;
    }
    return true;
}
