#pragma once

#include <QString>

#include <optional>

// What an install leaves in the program folder (written by the updater's install steps, and by the
// install scripts of older versions, which did those steps themselves):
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

    // The backup folder's marks. Each is a file in the backup folder; which one is there tells a
    // recovery how far an install or a rollback got.
    enum class Mark {
        Underway,    // files are being moved in: a recovery rolls back
        Installed,   // the new version stands: a recovery only clears what is left
        Trial,       // the new version stands until its trial fails: "<deadline> <version>"
        RollingBack, // a failed trial is being rolled back: the trial's line, kept
        ClosedEarly, // the launcher's mark: its user closed the window before any page showed
    };

    // programFolder ends with "/".
    explicit InstallJournal(QString programFolder);

    QString programFolder() const { return m_programFolder; }
    QString markPath(Mark mark) const;
    bool hasMark(Mark mark) const;
    // The line of a trial's mark (Trial or RollingBack); a deadline of 0 and no version without one.
    Trial readTrialLine(Mark mark) const;
    // Where a rollback remembers the version that failed, and where it records the first early close
    // of a version ("<version> <deadline>"), so that the second one fails it.
    QString failedVersionPath() const;
    QString closedEarlyRecordPath() const;
    // That record without its line break; empty without one.
    QByteArray closedEarlyRecord() const;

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
