#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Hashes a file on a thread of its own while another thread writes it. The writer says how far the
// file is written; the hashing thread reads those bytes back from the page cache, window by window,
// into one buffer, so the writer never waits for the hash: receiving and writing cost what they cost
// any download, and the hash runs beside them. Memory stays one window however far the hash falls
// behind, since the file itself holds what waits. (Reading into a reused buffer cost the hash a third
// less processor time than mapping each window and hashing the mapping, for a copy the kernel makes.)
class WrittenFileHasher
{
public:
    // Runs on the hashing thread, for every byte of the file once, in order.
    using Consumer = std::function<void(const char *data, size_t size)>;
    using CancelFlag = std::atomic<bool>;

    // fd: open for reading, kept open until this object is gone. Bytes before writtenSoFar are in the
    // file already and are hashed first.
    WrittenFileHasher(int fd, qint64 writtenSoFar, Consumer consumer, size_t windowBytes = 1024 * 1024);
    // Stops after the current window and joins the thread.
    ~WrittenFileHasher();

    WrittenFileHasher(const WrittenFileHasher &) = delete;
    WrittenFileHasher &operator=(const WrittenFileHasher &) = delete;

    // Writer: the file now holds bytes up to end. Never waits for the hash.
    void written(qint64 end);
    // Writer: nothing more comes; waits until every written byte is hashed. False when the file could
    // not be read back (see error()) or cancelled turned true first.
    bool finish(const CancelFlag *cancelled = nullptr);
    // Stops at once; the current window is finished first.
    void stop();

    QString error() const;
    // Bytes hashed so far.
    qint64 hashed() const;

private:
    void run();
    bool hashRange(qint64 from, qint64 to);

    const int m_fd;
    const Consumer m_consumer;
    const size_t m_windowBytes;
    std::vector<char> m_window; // the hashing thread's only

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_written = 0;
    qint64 m_hashed = 0;
    bool m_waiting = false; // the hashing thread has caught up and sleeps
    bool m_noMoreInput = false;
    bool m_stopped = false;
    bool m_done = false;
    QString m_error;

    std::thread m_thread; // last: starts once everything above exists
};
