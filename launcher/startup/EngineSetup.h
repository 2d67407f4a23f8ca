#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWebEngineProfile;

// What the engine needs before it starts, and the hand-off of the engine's child processes.
// The entry creates one of these first and destroys it last.
class EngineSetup
{
public:
    // A file the engine cannot run without, and the system error met when looking for it.
    struct MissingEngineFile
    {
        QString missing;
        int errorCode = 0;
    };

    // The engine marks its child processes with an argument that begins with "--type=".
    static bool isEngineChildProcess(int argc, char **argv);
    static int runEngineChildProcess(int argc, char **argv);

    // Switches for the browser process, in the order they are given to the engine; prepare() puts
    // the proxy switches of the run (ProxySetup::engineSwitches) after them.
    static QStringList chromiumSwitches();

    // Before the application object exists: the engine's child processes are this program, and the
    // application's arguments carry the switches. Nothing the user passed is kept: the launcher reads
    // no arguments of its own and lets none through to the engine. extraSwitches follow the
    // launcher's own: what the run's settings turn on.
    void prepare(const char *programArgument, const QStringList &extraSwitches = {});
    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }

    // Empty when the engine's resources and locales are where the engine will look for them.
    static std::optional<MissingEngineFile> checkEngineFiles();
    // "Error loading <file>", a blank line, "Error code : 0x" and eight hex digits.
    static QString missingFileText(const MissingEngineFile &failure);
    // Shows that text in an error box when a file is missing; true then, and the launcher ends.
    static bool reportMissingEngineFiles();

    // The browser's profile, kept on disk under programFolder (which ends with "/").
    static QWebEngineProfile *createProfile(const QString &programFolder);

private:
    std::vector<QByteArray> m_arguments;
    std::vector<char *> m_argv;
    int m_argc = 0;
};
