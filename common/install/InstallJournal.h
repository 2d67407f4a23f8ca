#pragma once

#include <QString>

#include <optional>

// What an install leaves in the program folder, read the way the install script (unzip.sh) reads it:
// the package, the backup folder of an install not yet settled, the trial's mark with its deadline and
// version, the launcher's mark of an early close beside it, and the version a rollback remembered as
// failed. The names and the marks' formats never change: a script of an older version can meet this
// program mid-install, and installed folders hold the marks.
class InstallJournal
{
public:
    // The trial's mark: one line, "<deadline> <version>".
    struct Trial
    {
        long long deadline = 0; // seconds since the epoch; 0 when unreadable, which counts as passed
        QString version;        // the version the updater offered; empty when the mark has none
    };

    // programFolder ends with "/".
    explicit InstallJournal(QString programFolder);

    QString scriptPath() const;
    QString packagePath() const;
    QString backupPath() const;

    // One lstat: a normal launcher start pays nothing more. Anything by that name counts.
    bool hasBackup() const;

    bool isOnTrial() const;
    // The trial mark; a deadline of 0 and no version without one.
    Trial trial() const;
    // The launcher's mark beside the trial's: its user closed the window before any page showed.
    bool closedEarly() const;
    // Leaves that mark. False, with the mark's path and the reason in errorString, when it cannot be written.
    bool markClosedEarly(QString *errorString = nullptr) const;

    // The version a trial's rollback remembered as failed; empty without one.
    QString failedVersion() const;

    // The package stays until its install stands: a refused install leaves it for inspection.
    bool hasPackage() const;

private:
    QString path(const QString &name) const { return m_programFolder + name; }

    const QString m_programFolder;
};
