#include "install/PackageInstall.h"

#include "config/IniFile.h"
#include "install/FileSteps.h"
#include "install/InstallLog.h"
#include "install/PackageCheck.h"
#include "install/Recovery.h"
#include "install/Rollback.h"
#include "Rendezvous.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace {
constexpr int unzipTimeoutMs = 10 * 60 * 1000;
// However short the trial asked for, the new version gets this long after the install ends.
constexpr long long leastTrialSeconds = 60;

struct Run
{
    bool ok = false;
    QByteArray out;
    QByteArray errors;
};

// The package is one argument; nothing from it is ever on a command line.
Run runUnzip(const QStringList &arguments)
{
    QProcess unzip;
    unzip.start(PackageInstall::unzipProgram(), arguments);
    Run run;
    run.ok = unzip.waitForFinished(unzipTimeoutMs) && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
    run.out = unzip.readAllStandardOutput();
    run.errors = unzip.readAllStandardError();
    if (unzip.state() != QProcess::NotRunning) {
        unzip.kill();
        unzip.waitForFinished();
    }
    return run;
}

bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// As "[ -d ]" sees it: a link to a folder counts.
bool isFolder(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QString parentOf(const QString &name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : name.left(slash);
}
} // namespace

PackageInstall::PackageInstall(const InstallJournal &journal, FileSteps &steps, InstallLog &log)
    : m_journal(journal), m_steps(steps), m_log(log)
{
}

QString PackageInstall::unzipProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("unzip"));
}

bool PackageInstall::refuse(const QString &reason)
{
    // A second signal stops the rollback as it would the install; the next recovery finishes it.
    const bool interrupted = FileSteps::interrupted();
    FileSteps::endAtSignals();
    m_log.line(QStringLiteral("refused: ") + (interrupted ? QStringLiteral("interrupted") : reason));
    if (m_journal.hasMark(InstallJournal::Mark::Underway)) {
        if (Rollback(m_journal, m_steps, m_log).rollBack())
            m_log.line(QStringLiteral("rolled back: the installed version is whole again"));
        else
            m_log.line(QStringLiteral("rollback failed: the folder is left as it is; the next run or launcher start tries again"));
    } else if (isFolder(m_journal.backupPath())) {
        // Made by this run (the recovery before it cleared any other), never marked: nothing moved yet.
        m_steps.removeTree(m_journal.backupPath());
    }
    if (!m_stage.isEmpty())
        m_steps.removeTree(m_stage);
    return false;
}

bool PackageInstall::install(const std::optional<Trial> &trial)
{
    m_log.line(QStringLiteral("installing %1 into %2%3")
                   .arg(m_journal.packagePath(), m_journal.programFolder().chopped(1),
                        trial ? QStringLiteral(" (version %1 on trial)").arg(trial->version) : QString()));
    switch (Recovery(m_journal, m_steps, m_log).recover()) {
    case Recovery::Outcome::Failed:
        m_log.line(QStringLiteral("refused: an interrupted install cannot be rolled back"));
        return false;
    case Recovery::Outcome::OnTrial:
        // Another install meanwhile would lose the way back to the version before it.
        m_log.line(QStringLiteral("refused: version %1 installed last is still on trial").arg(m_journal.trial().version));
        return false;
    case Recovery::Outcome::Whole:
        break;
    }
    if (!checkPackage() || !extract())
        return false;
    if (const QString clash = firstClash(); !clash.isEmpty())
        return refuse(QStringLiteral("entries clash with installed folders or files: ") + clash);

    // Marked before anything in the program folder changes; a folder without the mark is removed by the
    // next recovery, as nothing was moved yet.
    if (!m_steps.makeFolder(m_journal.backupPath()) || !m_steps.writeFile(m_journal.markPath(InstallJournal::Mark::Underway), {}))
        return refuse(QStringLiteral("cannot make the backup folder ") + m_journal.backupPath());

    QStringList files;
    QDirIterator it(m_stage, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(m_stage).relativeFilePath(it.next());
        if (name != Rendezvous::settingsFileName)
            files.append(name);
    }
    // The install script last: the one that hands over to this program never stands beside an older
    // updater that cannot take it.
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        const bool aScript = a == Rendezvous::installScriptName, bScript = b == Rendezvous::installScriptName;
        return aScript != bScript ? bScript : a < b;
    });
    for (const QString &name : files) {
        if (!installFile(name, m_stage + QLatin1Char('/') + name))
            return refuse(QStringLiteral("moving files into place failed"));
    }
    if (!installSettings())
        return false;
    return finish(trial);
}

bool PackageInstall::checkPackage()
{
    const QString package = m_journal.packagePath();
    if (!QFileInfo(package).isFile())
        return refuse(QStringLiteral("no update.zip"));
    if (unzipProgram().isEmpty())
        return refuse(QStringLiteral("the unzip program is not installed"));
    if (!runUnzip({QStringLiteral("-tqq"), package}).ok)
        return refuse(QStringLiteral("update.zip is damaged or not a zip archive"));
    const Run listing = runUnzip({QStringLiteral("-Z1"), package});
    if (!listing.ok)
        return refuse(QStringLiteral("cannot list update.zip"));
    const QStringList names = QString::fromUtf8(listing.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return refuse(QStringLiteral("update.zip is empty"));
    if (const QString refusal = PackageCheck::refusal(names); !refusal.isEmpty())
        return refuse(refusal);
    if (PackageCheck::listsLinks(runUnzip({QStringLiteral("-Z"), QStringLiteral("-s"), package}).out))
        return refuse(QStringLiteral("symbolic links in update.zip"));
    return true;
}

bool PackageInstall::extract()
{
    QByteArray pattern = QFile::encodeName(m_journal.programFolder() + QStringLiteral(".update-stage.XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return refuse(QStringLiteral("cannot make a staging folder in ") + m_journal.programFolder().chopped(1));
    m_stage = QFile::decodeName(pattern);
    const Run extraction = runUnzip({QStringLiteral("-qq"), QStringLiteral("-o"), m_journal.packagePath(),
                                     QStringLiteral("-d"), m_stage});
    if (!extraction.ok) {
        m_log.line(QString::fromLocal8Bit(extraction.out + extraction.errors).trimmed());
        return refuse(QStringLiteral("extraction failed"));
    }
    // What the listing could not show: names with line breaks would slip past the lists the install
    // keeps, and a link could still come out of an odd archive.
    QDirIterator it(m_stage, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(QLatin1Char('\n')))
            return refuse(QStringLiteral("entry names with line breaks"));
        if (it.fileInfo().isSymLink())
            return refuse(QStringLiteral("symbolic links in update.zip"));
    }
    return true;
}

// A file that would replace a folder (or a folder a file) cannot be installed by rename: the whole
// package is refused before anything is moved.
QString PackageInstall::firstClash() const
{
    QStringList clashes;
    QDirIterator it(m_stage, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext() && clashes.size() < 3) {
        const QString name = QDir(m_stage).relativeFilePath(it.next());
        const QString target = m_journal.programFolder() + name;
        if (it.fileInfo().isDir() ? (!isFolder(target) && exists(target)) : (isFolder(target) && !isLink(target)))
            clashes.append(name);
    }
    return clashes.join(QLatin1Char(' '));
}

// Each new folder on the way and the file itself listed, or the installed file kept, first: a
// rollback then knows what to undo.
bool PackageInstall::installFile(const QString &name, const QString &from)
{
    const QString folder = m_journal.programFolder();
    const QString added = m_journal.backupPath() + QStringLiteral("/added");
    QStringList missing;
    for (QString dir = parentOf(name); !dir.isEmpty() && !isFolder(folder + dir); dir = parentOf(dir))
        missing.prepend(dir);
    for (const QString &dir : missing) {
        if (!m_steps.appendLine(added, "d " + QFile::encodeName(dir)) || !m_steps.makeFolder(folder + dir))
            return false;
    }
    if (exists(folder + name)) {
        if (!keepOld(name))
            return false;
    } else if (!m_steps.appendLine(added, "f " + QFile::encodeName(name))) {
        return false;
    }
    return m_steps.rename(from, folder + name);
}

// A hard link shares the file, so the installed name stays in place until the new file is renamed
// over it; a copy counts only once complete.
bool PackageInstall::keepOld(const QString &name)
{
    const QString old = m_journal.backupPath() + QStringLiteral("/old/");
    if (!m_steps.makeFolder(old + parentOf(name)))
        return false;
    const QString installed = m_journal.programFolder() + name;
    if (m_steps.link(installed, old + name))
        return true;
    const QString copy = m_journal.backupPath() + QStringLiteral("/copy");
    return m_steps.removeFile(copy) && m_steps.copy(installed, copy) && m_steps.rename(copy, old + name);
}

// The package's "program" section, the installed file's other sections and entries.
bool PackageInstall::installSettings()
{
    const QString packaged = m_stage + QLatin1Char('/') + Rendezvous::settingsFileName;
    if (!QFileInfo(packaged).isFile())
        return true;
    const QString merged = m_journal.backupPath() + QLatin1Char('/') + Rendezvous::settingsFileName;
    QFile installed(m_journal.programFolder() + Rendezvous::settingsFileName);
    if (installed.exists()) {
        QFile package(packaged);
        if (!installed.open(QIODevice::ReadOnly) || !package.open(QIODevice::ReadOnly) ||
            !m_steps.writeFile(merged, IniFile::withSectionOf(installed.readAll(), package.readAll(), Rendezvous::versionSection)))
            return refuse(QStringLiteral("cannot merge settings.ini"));
    } else if (!m_steps.copy(packaged, merged)) {
        return refuse(QStringLiteral("cannot write settings.ini"));
    }
    if (!installFile(Rendezvous::settingsFileName, merged))
        return refuse(QStringLiteral("cannot replace settings.ini"));
    return true;
}

bool PackageInstall::finish(const std::optional<Trial> &trial)
{
    using Mark = InstallJournal::Mark;
    if (trial) {
        // The backup stays for the trial: the mark, written whole under another name and then renamed,
        // counts before "underway", which goes right after it.
        const long long deadline = std::max(trial->deadline, QDateTime::currentSecsSinceEpoch() + leastTrialSeconds);
        const QString mark = m_journal.markPath(Mark::Trial);
        if (!m_steps.writeFile(mark + QStringLiteral(".new"), QByteArray::number(deadline) + ' ' + trial->version.toUtf8() + '\n') ||
            !m_steps.rename(mark + QStringLiteral(".new"), mark))
            return refuse(QStringLiteral("cannot mark the install on trial"));
        m_steps.removeFile(m_journal.markPath(Mark::Underway));
        m_steps.removeFile(m_journal.packagePath());
        m_steps.removeTree(m_stage);
        m_log.line(QStringLiteral("installed; update.zip removed; the previous version is kept until version %1 has started (deadline %2)")
                       .arg(trial->version, QDateTime::fromSecsSinceEpoch(deadline).toString(QStringLiteral("HH:mm:ss"))));
        return true;
    }
    // From here on the new version stands: a recovery finishes these steps instead of rolling back.
    if (!m_steps.rename(m_journal.markPath(Mark::Underway), m_journal.markPath(Mark::Installed)))
        return refuse(QStringLiteral("cannot mark the install finished"));
    m_steps.removeFile(m_journal.packagePath());
    // The staging folder goes while the backup folder still shows that something is left to clear.
    m_steps.removeTree(m_stage);
    m_steps.removeFile(m_journal.markPath(Mark::Installed));
    m_steps.removeTree(m_journal.backupPath());
    m_log.line(QStringLiteral("installed; update.zip removed"));
    return true;
}
