#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class Scheduler;

// Runs work on a thread of its own so that the main thread never waits for it. What the work returns
// is one call that runs on the main thread afterwards, through the scheduler. A newer start cancels
// the job before it: its cancel flag turns true and whatever it returns is dropped. The destructor
// cancels and waits for the threads, which a cancelled transfer leaves within a tenth of a second.
class BackgroundJob
{
public:
    using CancelFlag = std::atomic<bool>;
    using Work = std::function<std::function<void()>(const CancelFlag &cancelled)>;
    // Hands a call to the main thread while the work runs (progress); dropped once cancelled.
    using Post = std::function<void(std::function<void()>)>;
    using WorkWithUpdates = std::function<std::function<void()>(const CancelFlag &cancelled, const Post &post)>;

    explicit BackgroundJob(Scheduler &scheduler);
    ~BackgroundJob();

    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;

    void start(Work work);
    void start(WorkWithUpdates work);
    // The running job's result and updates are dropped; its flag turns true.
    void cancel();
    // A job started and its result not yet delivered (nor cancelled).
    bool isRunning() const;

private:
    struct Run;
    void reapFinished();

    Scheduler &m_scheduler;
    std::shared_ptr<Run> m_current;
    std::vector<std::pair<std::shared_ptr<Run>, std::thread>> m_threads;
};
