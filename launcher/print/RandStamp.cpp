#include "print/RandStamp.h"

qint64 RandStamp::secondsAt(const QDateTime &instant)
{
    const QDateTime local = instant.toLocalTime();
    const qint64 localMs = local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000;
    // Whole milliseconds, so the rounding is exact; floor division keeps dates before 1970 right.
    const qint64 shifted = localMs + 500;
    qint64 seconds = shifted / 1000;
    if (shifted % 1000 < 0)
        --seconds;
    return seconds;
}

QString RandStamp::appendTo(const QString &url, const QDateTime &instant)
{
    return url + QStringLiteral("?rand=") + QString::number(secondsAt(instant));
}
