/*
 * Turns each Qt message into one redacted, timestamped line and writes it to standard error, then
 * to the log file. install() fills a single shared state and only afterwards registers handle()
 * with Qt, so the handler finds the program name and the file in place. handle() builds the line
 * through format() before it takes the mutex, and holds the mutex over both writes.
 */
#include "log/LogHandler.h"

#include "log/Redaction.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace {
// The process-wide handler's state: set once by install(), before any other thread logs.
struct Installed
{
    QString program;
    std::unique_ptr<LogFile> file;
    std::mutex writing;
};
Installed &installed()
{
    // Built on first use, which C++ makes thread-safe.
    static Installed state;
    return state;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    // Reached only for a value that none of the cases covers.
    return "info";
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Installed &state = installed();
    const QString category = context.category ? QString::fromLatin1(context.category) : QStringLiteral("default");
    const QByteArray line = LogHandler::format(state.program, ::getpid(), category, type, message);
    {
        // Held over both outputs, so that lines from two threads neither mix on standard error nor
        // reach the file in another order.
        std::lock_guard<std::mutex> lock(state.writing);
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        if (state.file)
            state.file->append(line);
    }
}
} // namespace

void LogHandler::install(const QString &program, const QString &logFile)
{
    Installed &state = installed();
    state.program = program;
    state.file = std::make_unique<LogFile>(logFile);
    qInstallMessageHandler(handle);
}

QByteArray LogHandler::format(const QString &program, qint64 pid, const QString &category, QtMsgType type,
                              const QString &message)
{
    // The install script's form, "date time name[pid]: text", so update.log reads as one story.
    QString text = Redaction::text(message);
    // Must follow the redaction: the cookie and authorization patterns hide everything up to the
    // end of a line, so joining the lines first would make them swallow the harmless lines after a
    // header.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
            program + QLatin1Char('[') + QString::number(pid) + QStringLiteral("]: ") + category +
            QStringLiteral(": ") + QLatin1String(levelName(type)) + QStringLiteral(": ") + text)
        .toUtf8();
}
