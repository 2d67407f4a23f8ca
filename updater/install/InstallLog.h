#pragma once

#include "log/LogFile.h"

#include <QString>

// The install's lines in update.log, beside the updater's own: nobody sees an install's output, so
// support reads there what it did and why. Each line names the step ("install", "recover", ...) and
// the process.
class InstallLog
{
public:
    InstallLog(const QString &programFolder, QString step);

    void line(const QString &text);

private:
    LogFile m_file;
    const QString m_step;
};
