#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Failure events not yet taken by the report address, one JSON line each, oldest first, in a file
// beside the desk id. It keeps the newest 20: a desk that cannot reach the address for long must not
// grow it for ever. Each change replaces the file whole.
class ReportQueue
{
public:
    static constexpr int capacity = 20;
    static QString fileName() { return QStringLiteral("report-queue"); }

    explicit ReportQueue(QString path);

    // What is kept; lines that are not one JSON object's text are left out.
    QList<QByteArray> events() const;
    // Keeps event last, dropping the oldest past capacity.
    bool add(const QByteArray &event, QString *error = nullptr);
    // Removes the oldest count events: they were taken.
    bool dropOldest(int count, QString *error = nullptr);

private:
    bool store(const QList<QByteArray> &events, QString *error);

    QString m_path;
};
