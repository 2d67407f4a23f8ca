#pragma once

#include <QString>

// The folder that holds the running program file. Every file the programs use is formed from it,
// whatever the current directory is.
class ProgramFolder
{
public:
    // Absolute path with a trailing "/".
    static QString path();
    static QString filePath(const QString &name) { return path() + name; }
    // Folder of an executable file, with a trailing "/"; empty when it cannot be resolved.
    static QString folderOfProgram(const QString &programFile);
};
