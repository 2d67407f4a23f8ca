/*
 * Copies the program folder, runs the launcher from that copy in a controlled environment and
 * finds what is left to stop by where each program's file lies. The constructor lays out "app",
 * "home" and "elsewhere" under one base folder. Environment changes count only for launches that
 * come after them, because prepareStart() hands the process a finished environment. start() and
 * startAgain() share that preparation, but only the first process is kept in m_zav; stopAll()
 * reaches the others through the folder search.
 */
#include "LauncherRun.h"

#include "FolderPrograms.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

// The folder's name comes from the run's name and the process id alone, so two runs alive at once
// in one test process need different names: the second would delete the first one's folder.
LauncherRun::LauncherRun(const QString &name)
    : m_base(QStringLiteral(ZAV_TEST_WORK_DIR "/%1-%2/").arg(name).arg(QCoreApplication::applicationPid()))
{
    QDir(m_base).removeRecursively();
    m_folder = m_base + QStringLiteral("app/");
    QDir().mkpath(m_base + QStringLiteral("home"));
    QDir().mkpath(m_base + QStringLiteral("elsewhere"));
    // The "app" folder must not exist yet: cp -a into an existing folder would put the copy one
    // level deeper, and "zav" would not be found in m_folder.
    m_prepared = QProcess::execute(QStringLiteral("cp"), {"-a", QStringLiteral(ZAV_APP_DIR), QDir::cleanPath(m_folder)}) == 0 &&
                 QFile::exists(m_folder + QStringLiteral("zav"));
    m_environment[QStringLiteral("LANG")] = QStringLiteral("en_US.UTF-8");
}

LauncherRun::~LauncherRun()
{
    // Must come before the removal, as programs still running could write new files into the
    // folder while it is being deleted.
    stopAll();
    if (!::testing::Test::HasFailure())
        QDir(m_base).removeRecursively();
}

void LauncherRun::writeSettings(int versionMajor, int versionMinor) const
{
    QFile settings(m_folder + QStringLiteral("settings.ini"));
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        settings.write(QStringLiteral("[program]\nversion_major=%1\nversion_minor=%2\n").arg(versionMajor).arg(versionMinor).toUtf8());
}

bool LauncherRun::writeProgram(const QString &name, const QByteArray &content) const
{
    QFile file(m_folder + name);
    // Removing first makes a new file: Linux refuses to open a running program for writing, and
    // writing through a link would change the link's target.
    file.remove();
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

bool LauncherRun::copyProgram(const QString &sourceFile, const QString &name) const
{
    // QFile::copy() never overwrites, so an existing file of that name has to go first.
    QFile::remove(m_folder + name);
    return QFile::copy(sourceFile, m_folder + name);
}

QByteArray LauncherRun::readFile(const QString &nameInFolder) const
{
    QFile file(m_folder + nameInFolder);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void LauncherRun::pointEndpointsAt(const QString &portalBase, const QString &servicesBase, const QString &caFile)
{
    for (const char *name : {"ZAV_PRIMARY_PORTAL_URL", "ZAV_MIRROR_PORTAL_URL_1", "ZAV_MIRROR_PORTAL_URL_2",
                             "ZAV_EU_PORTAL_URL", "ZAV_INTL_PORTAL_URL"})
        setEnvironment(QString::fromLatin1(name), portalBase);
    setEnvironment(QStringLiteral("ZAV_RUN_TYPE_URL"), portalBase + QStringLiteral("/run_type.txt"));
    setEnvironment(QStringLiteral("ZAV_PRINT_BASE_URL"), servicesBase + QStringLiteral("/print/"));
    setEnvironment(QStringLiteral("ZAV_UPDATE_MANIFEST_URL"), servicesBase + QStringLiteral("/upd.json"));
    if (!caFile.isEmpty())
        setEnvironment(QStringLiteral("ZAV_CA_BUNDLE"), caFile);
}

void LauncherRun::prepareStart(QProcess &process) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing of the test's own setting may decide where the launcher goes or which locale it sees.
    for (const QString &name : environment.keys()) {
        // A leftover LC_ALL would win over the LANG that the constructor sets, so the whole family
        // goes.
        if (name.startsWith(QLatin1String("ZAV_")) || name.startsWith(QLatin1String("LC_")) ||
            name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE"))
            environment.remove(name);
    }
    // Whatever the engine or Qt keeps per user stays inside the run's folder.
    environment.insert(QStringLiteral("HOME"), m_base + QStringLiteral("home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_base + QStringLiteral("home/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_base + QStringLiteral("home/cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_base + QStringLiteral("home/config"));
    // Applied last, so a test's own value replaces even the HOME and XDG folders set above.
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        environment.insert(it.key(), it.value());

    process.setProcessEnvironment(environment);
    // Different from the program folder, so a file looked up by a relative path is not found there
    // by chance.
    process.setWorkingDirectory(m_base + QStringLiteral("elsewhere"));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
}

bool LauncherRun::start()
{
    prepareStart(m_zav);
    m_startedAtMs = nowMs();
    m_zav.start(m_folder + QStringLiteral("zav"), {});
    return m_zav.waitForStarted(10000);
}

std::unique_ptr<QProcess> LauncherRun::startAgain()
{
    auto process = std::make_unique<QProcess>();
    prepareStart(*process);
    process->start(m_folder + QStringLiteral("zav"), {});
    process->waitForStarted(10000);
    return process;
}

QList<pid_t> LauncherRun::programsOfFolder(const QString &name) const
{
    // Without the "::" the name would mean this method, which hides the free function.
    return ::programsOfFolder(m_folder, name);
}

void LauncherRun::stopAll()
{
    // The launcher goes first, so it cannot start further programs while the rest are being ended.
    if (m_zav.state() != QProcess::NotRunning) {
        m_zav.kill();
        m_zav.waitForFinished(10000);
    }
    // The engine's children, the updater and whatever the launcher started run on by themselves.
    for (pid_t pid : programsOfFolder())
        kill(pid, SIGTERM);
    waitUntil(5000, [&] { return programsOfFolder().isEmpty(); });
    // The list is taken afresh: only what outlived SIGTERM by five seconds is killed outright.
    for (pid_t pid : programsOfFolder())
        kill(pid, SIGKILL);
    waitUntil(5000, [&] { return programsOfFolder().isEmpty(); });
}

