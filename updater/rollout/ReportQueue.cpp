/*
 * Keeps events in a text file, one JSON object a line, oldest first. Each change reads the whole
 * file and writes it back, so two writers at once could lose an event; FailureReport lets only one
 * of its threads use it at a time.
 */
#include "rollout/ReportQueue.h"

#include "rollout/PrivateFile.h"

#include <QFile>

#include <utility>

namespace {
// 20 events of a few hundred bytes each; a larger file is none of ours.
constexpr qint64 maxQueueBytes = 64 * 1024;
} // namespace

ReportQueue::ReportQueue(QString path) : m_path(std::move(path)) {}

QList<QByteArray> ReportQueue::events() const
{
    QList<QByteArray> events;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : file.read(maxQueueBytes).split('\n')) {
        const QByteArray event = line.trimmed();
        // Skips blank lines and a line cut off by the size limit, which lacks its closing brace.
        if (event.startsWith('{') && event.endsWith('}'))
            events << event;
    }
    // The newest events win: with room for 20 and 23 in the file, the first 3 are left out.
    return events.mid(qMax(0, int(events.size()) - capacity));
}

bool ReportQueue::add(const QByteArray &event, QString *error)
{
    QList<QByteArray> kept = events();
    kept << event;
    return store(kept.mid(qMax(0, int(kept.size()) - capacity)), error);
}

bool ReportQueue::dropOldest(int count, QString *error)
{
    // A count at or above the number of events leaves an empty list, and store then removes the
    // file.
    return store(events().mid(count), error);
}

bool ReportQueue::store(const QList<QByteArray> &events, QString *error)
{
    // An empty queue is kept as no file at all, so one that is already missing is a success.
    if (events.isEmpty()) {
        if (!QFile::exists(m_path) || QFile::remove(m_path))
            return true;
        if (error)
            *error = m_path + QStringLiteral(": cannot be removed");
        return false;
    }
    QByteArray text;
    for (const QByteArray &event : events)
        text += event + '\n';
    return PrivateFile::write(m_path, text, error);
}
