#include "Waiting.h"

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

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
