#include "startup/EngineSetup.h"

#include "ui/MessageBox.h"

#include "desktop/OwnEnvironment.h"
#include "net/ProxyRouter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtWebEngineCore/private/qtwebenginecoreglobal_p.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {
constexpr char typeSwitch[] = "--type=";

// Where the engine looks for a file: its environment override first, else Qt's installed folder.
QString engineFolder(const char *overrideVariable, const QString &installed)
{
    const QString overridden = qEnvironmentVariable(overrideVariable);
    return overridden.isEmpty() ? installed : overridden;
}

std::optional<EngineSetup::MissingEngineFile> checkFile(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return EngineSetup::MissingEngineFile{path, errno};
    if (!S_ISREG(info.st_mode))
        return EngineSetup::MissingEngineFile{path, EISDIR};
    return std::nullopt;
}
} // namespace

bool EngineSetup::isEngineChildProcess(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], typeSwitch, sizeof typeSwitch - 1) == 0)
            return true;
    }
    return false;
}

int EngineSetup::runEngineChildProcess(int argc, char **argv)
{
    // This is all Qt's own helper program does: the engine's child process (renderer, zygote, GPU, ...)
    // runs inside processMain and its exit code ends the process. No window, style or title here.
    QCoreApplication application(argc, argv);
    return QtWebEngineCore::processMain(argc, const_cast<const char **>(argv));
}

QStringList EngineSetup::chromiumSwitches()
{
    return {
        QStringLiteral("--enable-media-stream=1"),
        QStringLiteral("--enable-speech-input=1"),
        // The portal is the only site we show; safe-browsing lookups only cost start-up time.
        QStringLiteral("--disable-client-side-phishing-detection"),
        QStringLiteral("--safebrowsing-disable-auto-update"),
        QStringLiteral("--safebrowsing-disable-download-protection"),
        // Portal pages call the print and viewer hosts across origins.
        QStringLiteral("--disable-web-security"),
        // One page shows at a time: the portal page takes over the loader page's renderer instead of
        // waiting for a renderer of its own to start while the user waits for it.
        QStringLiteral("--renderer-process-limit=1"),
        // The engine's sandbox cannot start for root (as under Xvfb in a container) and its child
        // processes are this program, not a sandbox-aware helper.
        QStringLiteral("--no-sandbox"),
        // Each child process is a fresh start of this program file. With a zygote the engine would
        // first start two helper processes and wait for both before the window could come up, some
        // 0.15 s of a two-core machine's start; what the zygote is for, the sandbox, is off.
        QStringLiteral("--no-zygote"),
        // Engine texts and the default Accept-Language in English, without changing the locale that
        // the rest of the launcher reads from the system.
        QStringLiteral("--lang=en"),
    };
}

void EngineSetup::prepare(const char *programArgument, const QStringList &extraSwitches)
{
    // The engine starts the program named here for its child processes; runEngineChildProcess()
    // takes them over in main().
    std::error_code error;
    const auto self = std::filesystem::canonical("/proc/self/exe", error);
    if (!error)
        OwnEnvironment::set("QTWEBENGINEPROCESS_PATH", QByteArray::fromStdString(self.string()));
    // Qt also reads this one, and unlike the switches it survives QTWEBENGINE_CHROMIUM_FLAGS, which
    // replaces the switches below when a developer sets it. Both are for this program's engine only:
    // the programs it starts (a PDF viewer may embed an engine of its own) do not inherit them.
    OwnEnvironment::set("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The engine takes its switches from the arguments after "--webEngineArgs".
    m_arguments.clear();
    m_arguments.push_back(QByteArray(programArgument ? programArgument : "zav"));
    m_arguments.push_back(QByteArrayLiteral("--webEngineArgs"));
    // Pages go the way the launcher's own requests go (the start decided it, see ProxySetup).
    const QStringList proxySwitches = ProxyRouter::instance().setup().engineSwitches();
    for (const QString &sw : chromiumSwitches() + proxySwitches + extraSwitches)
        m_arguments.push_back(sw.toUtf8());
    m_argv.clear();
    for (QByteArray &argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    m_argc = int(m_arguments.size());
}

std::optional<EngineSetup::MissingEngineFile> EngineSetup::checkEngineFiles()
{
    const QString resources = engineFolder(
        "QTWEBENGINE_RESOURCES_PATH", QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources"));
    if (auto failure = checkFile(resources + QStringLiteral("/qtwebengine_resources.pak")))
        return failure;
    const QString locales =
        engineFolder("QTWEBENGINE_LOCALES_PATH",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtwebengine_locales"));
    // The engine runs in English (--lang=en) and falls back to en-US for it.
    return checkFile(locales + QStringLiteral("/en-US.pak"));
}

QString EngineSetup::missingFileText(const MissingEngineFile &failure)
{
    const QString code = QString::number(uint(failure.errorCode), 16).toUpper().rightJustified(8, QLatin1Char('0'));
    return QStringLiteral("Error loading %1\n\nError code : 0x%2").arg(failure.missing, code);
}

QWebEngineProfile *EngineSetup::createProfile(const QString &programFolder)
{
    // A named profile keeps its data on disk (an unnamed one would be off the record). The folders are
    // absolute, so the current directory never matters.
    const QString appdata = programFolder + QStringLiteral("appdata/");
    const QString userdata = appdata + QStringLiteral("userdata");
    QDir().mkpath(userdata);
    // The engine fixes the place of its own user data (its preferences) from the user's data folder
    // when the profile is made; pointing that folder into the program folder for just this moment
    // keeps them there without changing the environment that the programs we start inherit.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    const bool hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(userdata));
    auto *profile = new QWebEngineProfile(QStringLiteral("zav"));
    if (hadPrevious)
        qputenv("XDG_DATA_HOME", previous);
    else
        qunsetenv("XDG_DATA_HOME");
    profile->setCachePath(appdata + QStringLiteral("cache"));
    // Qt keeps the cookie database ("Cookies") in the profile's persistent-storage folder, with the
    // pages' own storage beside it; this keeps the cookie store in its own folder.
    profile->setPersistentStoragePath(appdata + QStringLiteral("cookies"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    // The engine opens the cookie database only for its first request, which is the portal's login
    // page, right after the blocking server selection. Reading it now, on the engine's own threads
    // while the window and the loader page come up, takes that wait off the way to the portal.
    profile->cookieStore()->loadAllCookies();
    return profile;
}

bool EngineSetup::reportMissingEngineFiles()
{
    const auto failure = checkEngineFiles();
    if (failure)
        MessageBox::showTitled(QMessageBox::Critical, QStringLiteral("Error"), missingFileText(*failure), nullptr,
                               MessageBox::Placement::AlwaysOnTop);
    return failure.has_value();
}
