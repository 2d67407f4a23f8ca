#include "loop/BackgroundJob.h"

#include "loop/Scheduler.h"

struct BackgroundJob::Run
{
    CancelFlag cancelled{false};
    std::atomic<bool> finished{false}; // the thread has returned
    bool delivered = false;            // main thread only
};

BackgroundJob::BackgroundJob(Scheduler &scheduler) : m_scheduler(scheduler) {}

BackgroundJob::~BackgroundJob()
{
    cancel();
    for (auto &entry : m_threads) {
        entry.first->cancelled = true;
        entry.second.join();
    }
}

void BackgroundJob::start(Work work)
{
    start(WorkWithUpdates([work = std::move(work)](const CancelFlag &cancelled, const Post &) {
        return work(cancelled);
    }));
}

void BackgroundJob::start(WorkWithUpdates work)
{
    cancel();
    reapFinished();
    auto run = std::make_shared<Run>();
    m_current = run;
    Scheduler &scheduler = m_scheduler;
    // The posted calls hold the run, not this object: they check its flag on the main thread, where
    // cancel() sets it, so nothing of a cancelled job runs after cancel() has returned.
    const Post post = [&scheduler, run](std::function<void()> call) {
        if (run->cancelled)
            return;
        scheduler.post([run, call = std::move(call)] {
            if (!run->cancelled)
                call();
        });
    };
    std::thread thread([run, post, work = std::move(work)] {
        std::function<void()> done;
        try {
            done = work(run->cancelled, post);
        } catch (...) {
            done = nullptr; // the work reports its own failures; nothing may escape the thread
        }
        post([run, done = std::move(done)] {
            run->delivered = true;
            if (done)
                done();
        });
        run->finished = true;
    });
    m_threads.emplace_back(run, std::move(thread));
}

void BackgroundJob::cancel()
{
    if (m_current)
        m_current->cancelled = true;
    m_current.reset();
}

bool BackgroundJob::isRunning() const
{
    return m_current && !m_current->delivered;
}

void BackgroundJob::reapFinished()
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (it->first->finished) {
            it->second.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
}
