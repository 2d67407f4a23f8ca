#include "portal/BodyProber.h"
#include "portal/PortalSelectionEvents.h"
#include "portal/PortalSelectionRunner.h"
#include "loop/QtScheduler.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The selection runs on a worker from program start; what it shows and loads reaches the window only
// once the window asks for it, in the order it was made.
namespace {
const QString EU = "https://eu.example";
const QString INTL = "https://intl.example";

Endpoints endpoints()
{
    Endpoints e;
    e.primaryPortalUrl = "https://primary.example";
    e.mirrorPortalUrl1 = "https://mirror1.example";
    e.mirrorPortalUrl2 = "https://mirror2.example";
    e.euPortalUrl = EU;
    e.intlPortalUrl = INTL;
    e.runTypeUrl = "https://rt.example/run_type.txt";
    return e;
}

// EU answers 100 characters, so the selection asks EU twice and takes it. Each answer waits until the
// test opens the gate; a cancel ends the wait with a failed probe, as the real probe does.
class GatedProber : public BodyProber
{
public:
    std::optional<int> probeBodyLength(const QString &url, QString *body) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_requests << url;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open || (m_cancelled && *m_cancelled); });
        if (m_cancelled && *m_cancelled) {
            ++m_cancelledProbes;
            return std::nullopt;
        }
        if (url != EU)
            return std::nullopt;
        if (body)
            *body = QString(100, 'e');
        return 100;
    }
    void setCancelFlag(const std::atomic<bool> *cancelled) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is taken away once the selection on the worker is over.
        if (m_cancelled && !cancelled)
            m_selectionEnded = true;
        m_cancelled = cancelled;
    }
    bool selectionEnded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_selectionEnded;
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Wakes a waiting probe so that it sees its cancel flag.
    void nudge() { m_changed.notify_all(); }
    QStringList requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    int cancelledProbes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cancelledProbes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    const std::atomic<bool> *m_cancelled = nullptr;
    bool m_selectionEnded = false;
    QStringList m_requests;
    int m_cancelledProbes = 0;
};

// The real loop, counting the calls posted to it and those it has run, so that a test waits for the
// selection's calls to arrive rather than for a while.
class CountingScheduler : public Scheduler
{
public:
    TimerId startRepeating(int intervalMs, std::function<void()> tick) override
    {
        return m_loop.startRepeating(intervalMs, std::move(tick));
    }
    void stop(TimerId id) override { m_loop.stop(id); }
    void post(std::function<void()> work) override
    {
        ++m_posted;
        m_loop.post([this, work = std::move(work)] {
            work();
            ++m_ran;
        });
    }
    int posted() const { return m_posted.load(); }
    int ran() const { return m_ran.load(); }

private:
    QtScheduler m_loop;
    std::atomic<int> m_posted{0};
    std::atomic<int> m_ran{0};
};

// The window as the selection reaches it: what it shows and loads, in order.
class ShownWindow : public PortalSelectionEvents
{
public:
    explicit ShownWindow(QStringList &shown) : m_shown(shown) {}

    void onCaption(const QString &caption) override { m_shown << "caption " + caption; }
    void onPortalChosen(const PortalChoice &choice) override
    {
        m_shown << "load " + choice.base + " " + choice.loginUrl;
    }

private:
    QStringList &m_shown;
};

class PortalSelectionRunnerTest : public ::testing::Test
{
protected:
    ShownWindow &window() { return m_window; }

    int argc = 1;
    char name[16] = "selection";
    char *argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    CountingScheduler scheduler;
    GatedProber prober;
    QStringList shown;
    ShownWindow m_window{shown};
    const QStringList everything{"caption ZAV Launcher :: Connect",
                                 "load " + EU + " " + EU + "/viewer2/login_v/index.php"};
};
} // namespace

TEST_F(PortalSelectionRunnerTest, SelectionDoneBeforeTheWindowAsksIsHeldThenDeliveredInOrder)
{
    PortalSelectionRunner runner(scheduler, prober, endpoints(), [] { return QStringLiteral("en-US"); });
    runner.start();
    prober.open();
    // The caption and the result come back as queued calls: both have run on this thread.
    ASSERT_TRUE(processEventsUntil(5000, [&] { return prober.selectionEnded() && scheduler.ran() == 2; }))
        << scheduler.ran() << " of " << scheduler.posted() << " calls run";
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    EXPECT_EQ(prober.requests(), (QStringList{EU, EU}));

    runner.deliverTo(window());
    EXPECT_EQ(shown, everything);
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduler.posted(), 2) << "more calls after the delivery";
    EXPECT_EQ(shown, everything) << "delivered once";
}

TEST_F(PortalSelectionRunnerTest, WindowAskingDuringTheProbesGetsTheRestAsItComes)
{
    PortalSelectionRunner runner(scheduler, prober, endpoints(), [] { return QStringLiteral("en-US"); });
    runner.start();
    // The first probe waits at the gate; the caption made before it has come back.
    ASSERT_TRUE(processEventsUntil(5000, [&] { return prober.requests().size() == 1 && scheduler.ran() == 1; }));
    runner.deliverTo(window());
    EXPECT_EQ(shown, QStringList{everything.first()}) << "the caption made so far, no page yet";

    prober.open();
    ASSERT_TRUE(processEventsUntil(5000, [&] { return shown.size() == 2; }));
    EXPECT_EQ(shown, everything);
}

TEST_F(PortalSelectionRunnerTest, WindowAskingFirstStartsTheProbes)
{
    PortalSelectionRunner runner(scheduler, prober, endpoints(), [] { return QStringLiteral("en-US"); });
    prober.open();
    runner.deliverTo(window());
    ASSERT_TRUE(processEventsUntil(5000, [&] { return shown.size() == 2; }));
    EXPECT_EQ(shown, everything);
    EXPECT_EQ(prober.requests(), (QStringList{EU, EU}));
}

TEST_F(PortalSelectionRunnerTest, CancelStopsTheProbeAndNothingEverReachesTheWindow)
{
    PortalSelectionRunner runner(scheduler, prober, endpoints(), [] { return QStringLiteral("en-US"); });
    runner.start();
    ASSERT_TRUE(processEventsUntil(5000, [&] { return prober.requests().size() == 1; }));
    runner.cancel();
    prober.nudge();
    ASSERT_TRUE(processEventsUntil(5000, [&] { return prober.cancelledProbes() >= 1; }));
    // Every later probe of the cancelled selection fails at once as well; the window asking now
    // gets nothing and starts nothing new.
    runner.deliverTo(window());
    prober.open();
    ASSERT_TRUE(processEventsUntil(5000, [&] { return prober.selectionEnded(); }));
    // What the cancelled selection posted, if anything, is in the queue now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
}

TEST_F(PortalSelectionRunnerTest, SelectAgainRunsTheWholeSelectionOnceMoreForTheSameWindow)
{
    PortalSelectionRunner runner(scheduler, prober, endpoints(), [] { return QStringLiteral("en-US"); });
    runner.selectAgain();
    EXPECT_TRUE(prober.requests().isEmpty()) << "before the window asked, there is no one to report to";

    prober.open();
    runner.deliverTo(window());
    ASSERT_TRUE(processEventsUntil(5000, [&] { return shown.size() == 2; }));
    runner.selectAgain();
    runner.selectAgain(); // one selection at a time: this one is dropped
    ASSERT_TRUE(processEventsUntil(5000, [&] { return shown.size() == 4; })) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown, everything + everything);
    EXPECT_EQ(prober.requests(), (QStringList{EU, EU, EU, EU}));

    runner.cancel();
    runner.selectAgain();
    QCoreApplication::processEvents();
    EXPECT_EQ(prober.requests().size(), 4) << "a selection after cancel";
}
