#pragma once

#include "log/LogFile.h"

#include <QString>

// The programs' message handler: every message that Qt's categories and QT_LOGGING_RULES let through
// goes, with its time, program, process id and category, to standard error and to the program's log
// file; each line passes through Redaction first. Installed once, first thing in the start
// (ProgramStart).
class LogHandler
{
public:
    // program: the name the lines carry ("zav", "update"); logFile: where they are kept.
    static void install(const QString &program, const QString &logFile);

    // One line as the handler writes it, without the newline:
    // "2026-12-17 16:05:09 update[4242]: update.download: warning: refused: …"
    static QByteArray format(const QString &program, qint64 pid, const QString &category, QtMsgType type,
                             const QString &message);
};
