/*
 * Polls conditions against a timeout measured with QElapsedTimer, while nowMs alone reads the wall
 * clock.
 */
#include "Waiting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

bool waitUntil(int timeoutMs, const std::function<bool()> &condition, int stepMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(stepMs);
    }
    return condition();
}

bool processEventsUntil(int timeoutMs, const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        if (condition())
            return true;
        // The call does not wait for events to arrive; the 50 ms only caps one round of a busy
        // queue before the condition is looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return condition();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
