#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/types.h>

// One run of the real launcher from a fresh copy of the program folder under ZAV_TEST_WORK_DIR, with
// its own home, working folder and environment. When destroyed it stops the launcher and every other
// program that runs from that folder (the engine's children, the updater and whatever stands in for
// them), then removes the folder unless the test failed, so a failure can be looked into.
class LauncherRun
{
public:
    explicit LauncherRun(const QString &name);
    ~LauncherRun();

    LauncherRun(const LauncherRun &) = delete;
    LauncherRun &operator=(const LauncherRun &) = delete;

    bool prepared() const { return m_prepared; }
    // The program folder, with its trailing "/".
    QString folder() const { return m_folder; }
    // The run's own folder: the program folder, home and working folder lie inside it.
    QString base() const { return m_base; }

    void writeSettings(int versionMajor, int versionMinor) const;
    // Replaces (or adds) an executable file of the program folder.
    bool writeProgram(const QString &name, const QByteArray &content) const;
    bool copyProgram(const QString &sourceFile, const QString &name) const;
    QByteArray readFile(const QString &nameInFolder) const;

    // The launcher starts with the test's environment minus every ZAV_* and locale variable, with
    // LANG=en_US.UTF-8, and with these changes on top.
    void setEnvironment(const QString &name, const QString &value) { m_environment[name] = value; }
    void unsetEnvironment(const QString &name) { m_environment.remove(name); }
    // Every endpoint the launcher reaches: the five portal bases at portalBase with the run-type file
    // under it, the print documents and the update manifest under servicesBase, and caFile as the
    // extra certificate authority when one is given.
    void pointEndpointsAt(const QString &portalBase, const QString &servicesBase, const QString &caFile = {});

    bool start();
    // One more start of the same program folder's launcher, as the user's second click starts it.
    std::unique_ptr<QProcess> startAgain();
    // Wall-clock time (ms since the epoch) just before the launcher was started.
    qint64 startedAtMs() const { return m_startedAtMs; }
    QProcess &process() { return m_zav; }

    // Processes whose program file lies in the program folder (only those named so, when a name is given).
    QList<pid_t> programsOfFolder(const QString &name = {}) const;
    void stopAll();

private:
    void prepareStart(QProcess &process) const;

    QString m_base;
    QString m_folder;
    bool m_prepared = false;
    QMap<QString, QString> m_environment;
    QProcess m_zav;
    qint64 m_startedAtMs = 0;
};
