#pragma once

#include "loop/Scheduler.h"

#include <QObject>

#include <map>

class QTimer;

// Scheduler over the Qt event loop of the thread that owns this object (the main thread).
class QtScheduler : public QObject, public Scheduler
{
public:
    explicit QtScheduler(QObject *parent = nullptr);

    TimerId startRepeating(int intervalMs, std::function<void()> tick) override;
    void stop(TimerId id) override;
    // Safe from any thread: the work is queued to this object's thread.
    void post(std::function<void()> work) override;

private:
    std::map<TimerId, QTimer *> m_timers;
    TimerId m_nextId = 1;
};
