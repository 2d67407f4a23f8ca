#include "download/DownloadedFile.h"

#include "download/DownloadFileName.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
enum class Move { Done, Taken, Failed };

// rename() without replacing: the kernel checks and moves in one step. File systems without that
// (some network and FAT ones) get a hard link and an unlink, which is as safe where it works.
Move moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Move::Done;
    if (errno == EEXIST)
        return Move::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return Move::Failed;
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Move::Done;
    }
    return errno == EEXIST ? Move::Taken : Move::Failed;
}
} // namespace

QString DownloadedFile::partName(quint32 downloadId)
{
    return QStringLiteral(".zav-download-%1-%2.part")
        .arg(downloadId)
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
}

QString DownloadedFile::settle(const QString &partPath, const QString &folder, const QString &safeName)
{
    QString finalPath;
    Move outcome = Move::Failed;
    // The check and the move are one step: a name taken between two tries is skipped, never replaced.
    DownloadFileName::firstFree(safeName, [&](const QString &candidate) {
        finalPath = folder + QLatin1Char('/') + candidate;
        outcome = moveWithoutReplacing(partPath, finalPath);
        return outcome == Move::Taken;
    });
    return outcome == Move::Done ? finalPath : QString();
}

void DownloadedFile::discard(const QString &partPath)
{
    QFile::remove(partPath);
    // The engine writes to "<name>.download" until the download is complete.
    QFile::remove(partPath + QStringLiteral(".download"));
}
