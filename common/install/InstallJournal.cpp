#include "install/InstallJournal.h"

#include "Rendezvous.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <sys/stat.h>

namespace {
// The package's name, as the updater downloads it; the names both programs share are in Rendezvous.h.
const QString packageName = QStringLiteral("update.zip");

// Every mark is one short line; anything longer is not one an install wrote.
constexpr qint64 markLineLimit = 256;

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// The first line of the file, without its line break; nothing when the file cannot be read. A line cut
// short by a kill counts as written: an install renames each mark into place whole.
std::optional<QByteArray> firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray line = file.readLine(markLineLimit);
    if (line.endsWith('\n'))
        line.chop(1);
    return line;
}

// Digits only, as the older install scripts' "case" accepts them; anything else, or a number too large for its
// arithmetic, is 0.
long long readSeconds(const QByteArray &word)
{
    if (word.isEmpty())
        return 0;
    long long value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return 0;
        const int digit = c - '0';
        if (value > (std::numeric_limits<long long>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Splits a line as the shell's "IFS=' ' read -r first rest" does: spaces around the first word and at
// both ends of the rest go; tabs and everything else belong to the words.
std::pair<QByteArray, QByteArray> splitFirstWord(const QByteArray &line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == ' ')
        ++start;
    qsizetype end = line.indexOf(' ', start);
    if (end < 0)
        end = line.size();
    qsizetype restStart = end;
    while (restStart < line.size() && line.at(restStart) == ' ')
        ++restStart;
    qsizetype restEnd = line.size();
    while (restEnd > restStart && line.at(restEnd - 1) == ' ')
        --restEnd;
    return {line.mid(start, end - start), line.mid(restStart, restEnd - restStart)};
}
} // namespace

InstallJournal::InstallJournal(QString programFolder) : m_programFolder(std::move(programFolder))
{
}

QString InstallJournal::scriptPath() const
{
    return path(Rendezvous::installScriptName);
}

QString InstallJournal::packagePath() const
{
    return path(packageName);
}

QString InstallJournal::backupPath() const
{
    return path(Rendezvous::installBackupFolderName);
}

bool InstallJournal::hasBackup() const
{
    struct stat info;
    return !m_programFolder.isEmpty() && ::lstat(QFile::encodeName(backupPath()).constData(), &info) == 0;
}

bool InstallJournal::isOnTrial() const
{
    return isFile(path(Rendezvous::installTrialMarkName));
}

QString InstallJournal::markPath(Mark mark) const
{
    switch (mark) {
    case Mark::Underway:
        return backupPath() + QStringLiteral("/underway");
    case Mark::Installed:
        return backupPath() + QStringLiteral("/installed");
    case Mark::Trial:
        return path(Rendezvous::installTrialMarkName);
    case Mark::RollingBack:
        return backupPath() + QStringLiteral("/rollback");
    case Mark::ClosedEarly:
        return path(Rendezvous::installClosedEarlyMarkName);
    }
    return {};
}

bool InstallJournal::hasMark(Mark mark) const
{
    return isFile(markPath(mark));
}

QString InstallJournal::failedVersionPath() const
{
    return path(Rendezvous::failedVersionFileName);
}

QString InstallJournal::closedEarlyRecordPath() const
{
    return path(QStringLiteral(".update-closed-early"));
}

QByteArray InstallJournal::closedEarlyRecord() const
{
    QFile file(closedEarlyRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray record = file.read(markLineLimit);
    // As the shell's "$(cat file)" reads it: every line break at the end goes.
    while (record.endsWith('\n'))
        record.chop(1);
    return record;
}

InstallJournal::Trial InstallJournal::trial() const
{
    return readTrialLine(Mark::Trial);
}

InstallJournal::Trial InstallJournal::readTrialLine(Mark mark) const
{
    Trial trial;
    if (const auto line = firstLine(markPath(mark))) {
        const auto [deadline, version] = splitFirstWord(*line);
        trial.deadline = readSeconds(deadline);
        trial.version = QString::fromUtf8(version);
    }
    return trial;
}

bool InstallJournal::closedEarly() const
{
    return isFile(path(Rendezvous::installClosedEarlyMarkName));
}

bool InstallJournal::markClosedEarly(QString *errorString) const
{
    QFile mark(path(Rendezvous::installClosedEarlyMarkName));
    if (mark.open(QIODevice::WriteOnly))
        return true;
    if (errorString)
        *errorString = mark.fileName() + QStringLiteral(" : ") + mark.errorString();
    return false;
}

QString InstallJournal::failedVersion() const
{
    const auto line = firstLine(path(Rendezvous::failedVersionFileName));
    return line ? QString::fromUtf8(*line).trimmed() : QString();
}

bool InstallJournal::hasPackage() const
{
    return QFileInfo::exists(packagePath());
}
