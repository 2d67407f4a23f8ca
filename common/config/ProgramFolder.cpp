/*
 * Finds the folder of the running program once per process and keeps it. Links are resolved first,
 * so a program started through a link gets the real file's folder.
 */
#include "config/ProgramFolder.h"

#include <filesystem>
#include <system_error>

QString ProgramFolder::path()
{
    static const QString folder = folderOfProgram(QStringLiteral("/proc/self/exe"));
    return folder;
}

QString ProgramFolder::folderOfProgram(const QString &programFile)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical(programFile.toStdString(), error);
    if (error)
        return {};
    QString folder = QString::fromStdString(resolved.parent_path().string());
    // The root folder already ends in "/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
