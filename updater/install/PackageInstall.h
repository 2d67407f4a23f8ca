#pragma once

#include "install/InstallJournal.h"

#include <QString>

#include <optional>

class FileSteps;
class InstallLog;

// Installs update.zip into the program folder, all or nothing.
//
// The listing is checked first (see PackageCheck), the package is extracted into a staging folder
// beside the program folder's files (same file system), and each file is moved into place by rename,
// so a running program file can be replaced. Before the first file moves, the backup folder is made
// with the mark "underway"; every file about to be replaced is kept there first (a hard link, or a
// whole copy, so the installed name never goes missing), and every file and folder about to be added
// is listed there. settings.ini goes in last: the package's "program" section in the installed file.
// Then the mark turns to "installed" and the package and the backup folder go; on trial, the mark
// turns to "trial" instead and the backup stays until the new version has shown that it starts. A
// failed step rolls the install back at once; one cut short by a kill is rolled back by the next
// recovery. A refused package stays for inspection, and no installed file is touched.
class PackageInstall
{
public:
    struct Trial
    {
        long long deadline = 0; // seconds since the epoch
        QString version;
    };

    PackageInstall(const InstallJournal &journal, FileSteps &steps, InstallLog &log);

    // True when the package is installed (on trial, when given).
    bool install(const std::optional<Trial> &trial);

    // The programs the install runs: unzip reads and extracts the package.
    static QString unzipProgram();

private:
    bool refuse(const QString &reason);
    bool checkPackage();
    bool extract();
    QString firstClash() const;
    bool installFile(const QString &name, const QString &from);
    bool keepOld(const QString &name);
    bool installSettings();
    bool finish(const std::optional<Trial> &trial);

    const InstallJournal &m_journal;
    FileSteps &m_steps;
    InstallLog &m_log;
    QString m_stage; // the staging folder, once made
};
