#pragma once

#include <QString>

// The failed versions of each program folder that a report was made for, beside the desk id, so that
// a rollback which no updater watched (a launcher start after the trial's deadline) is reported by the
// next updater, once. One line per folder and version; the newest 50 are kept.
class SeenFailures
{
public:
    static constexpr int capacity = 50;
    static QString fileName() { return QStringLiteral("reported-failures"); }

    explicit SeenFailures(QString path);

    bool contains(const QString &programFolder, const QString &version) const;
    bool add(const QString &programFolder, const QString &version, QString *error = nullptr);

private:
    static QByteArray line(const QString &programFolder, const QString &version);

    QString m_path;
};
