#pragma once

#include <QByteArray>
#include <QString>

// Every change an install, a rollback or a recovery makes to the program folder, one step at a time.
// Each step is one system call (or one whole-tree removal), so that a step cut short by a kill leaves
// the folder either before or after it; the install's marks are what make every such stop recoverable.
//
// Tests stop a run at any step through four environment variables, read only here: with
// ZAV_INSTALL_STEP_COUNTER naming a file, each step counts itself into it; the step numbered
// ZAV_INSTALL_STEP_FAIL_AT fails without running, the one numbered ZAV_INSTALL_STEP_PAUSE_AT waits for
// the file "<counter>.go", and the one numbered ZAV_INSTALL_STEP_KILL_AFTER runs and then the process
// ends by SIGKILL, as a power cut or "kill -9" would end it. Without the counter nothing is counted.
class FileSteps
{
public:
    FileSteps();

    // HUP, INT and TERM stop the run at its next step, which fails as any failed step does: an install
    // then rolls back at once.
    static void stopAtSignals();
    // From here on such a signal ends the process at once: a second one stops the rollback as it would
    // the install, and the next run finishes it.
    static void endAtSignals();
    // Whether such a signal came since stopAtSignals.
    static bool interrupted();

    bool rename(const QString &from, const QString &to);
    // A hard link: both names are one file.
    bool link(const QString &existing, const QString &newName);
    // A whole copy, content and mode, at a name that does not exist yet.
    bool copy(const QString &from, const QString &to);
    // The folder and every missing one above it; one that is there already is success.
    bool makeFolder(const QString &path);
    // Gone, or already missing: both are success, as for "rm -f".
    bool removeFile(const QString &path);
    // An empty folder.
    bool removeFolder(const QString &path);
    // The folder with everything in it; missing is success.
    bool removeTree(const QString &path);
    // A new file with this content (replacing one of that name).
    bool writeFile(const QString &path, const QByteArray &content);
    // One line with its line break at the end of the file, made when missing.
    bool appendLine(const QString &path, const QByteArray &line);

private:
    // Counts the step; false when the test asked it to fail.
    bool begin();
    // After the step ran: the test's kill, if this was the step.
    bool end(bool done);

    QByteArray m_counter;
    int m_count = 0;
    int m_failAt = 0;
    int m_pauseAt = 0;
    int m_killAfter = 0;
};
