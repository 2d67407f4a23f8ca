#pragma once

#include <QByteArray>
#include <QString>

// A log file in the program folder for support, kept under a size: a line that would take it past the
// limit first moves it aside to "<name>.1" (replacing the one before), so at most two files, each
// under the limit, are ever kept. Lines are appended with O_APPEND, so other writers of the same file
// (the install script writes update.log too) keep whole lines.
class LogFile
{
public:
    static constexpr qint64 defaultLimitBytes = 1024 * 1024;

    explicit LogFile(QString path, qint64 limitBytes = defaultLimitBytes);

    QString path() const { return m_path; }
    QString rotatedPath() const { return m_path + QStringLiteral(".1"); }

    // Appends one line (a newline is added). False when it could not be written; the caller has
    // nowhere else to say so but standard error.
    bool append(const QByteArray &line);

private:
    QString m_path;
    qint64 m_limitBytes;
};
