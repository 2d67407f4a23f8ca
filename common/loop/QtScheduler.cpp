/*
 * Runs repeating timers and posted calls on the Qt event loop. Running timers are kept in a map
 * under ids that count up from 1, and stop() takes them out again. Ticks and posted calls both
 * check MainLoop::ending() just before they run, so those still queued when the end is requested
 * do nothing.
 */
#include "loop/QtScheduler.h"

#include "loop/MainLoop.h"

#include <QMetaObject>
#include <QTimer>

QtScheduler::QtScheduler(QObject *parent) : QObject(parent) {}

Scheduler::TimerId QtScheduler::startRepeating(int intervalMs, std::function<void()> tick)
{
    auto *timer = new QTimer(this);
    // Qt's default coarse timers may be off by 5% of the interval, 50 ms in 1000.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, [tick = std::move(tick)] {
        if (!MainLoop::ending())
            tick();
    });
    const TimerId id = m_nextId++;
    m_timers[id] = timer;
    timer->start();
    return id;
}

void QtScheduler::stop(TimerId id)
{
    auto it = m_timers.find(id);
    // An unknown or already stopped id is ignored.
    if (it == m_timers.end())
        return;
    it->second->stop();
    // A tick handler may stop its own timer: delete it once the handler has returned.
    it->second->deleteLater();
    m_timers.erase(it);
}

void QtScheduler::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        this,
        [work = std::move(work)] {
            if (!MainLoop::ending())
                work();
        },
        Qt::QueuedConnection);
}
