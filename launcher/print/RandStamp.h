#pragma once

#include <QDateTime>
#include <QString>

// The "?rand=" value that keeps caches from answering a document request: the local wall-clock date
// and time as seconds since 1970-01-01 00:00, so the UTC offset in force is part of it.
class RandStamp
{
public:
    // Rounded to the nearest second from milliseconds; exactly half a second rounds up.
    static qint64 secondsAt(const QDateTime &instant);
    // url + "?rand=" + secondsAt(instant)
    static QString appendTo(const QString &url, const QDateTime &instant);
};
