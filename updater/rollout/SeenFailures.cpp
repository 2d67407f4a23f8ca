/*
 * Remembers pairs of program folder and version as lines of a small file. Lookup and append both
 * read that file anew and build their line through the same helper, since a match is a comparison
 * of whole lines.
 */
#include "rollout/SeenFailures.h"

#include "rollout/PrivateFile.h"

#include <QFile>
#include <QList>

#include <utility>

namespace {
QList<QByteArray> readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray &line : file.read(256 * 1024).split('\n')) {
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}
} // namespace

SeenFailures::SeenFailures(QString path) : m_path(std::move(path)) {}

// The version first: it holds no blank, the folder may.
QByteArray SeenFailures::line(const QString &programFolder, const QString &version)
{
    return version.toUtf8() + ' ' + programFolder.toUtf8();
}

bool SeenFailures::contains(const QString &programFolder, const QString &version) const
{
    return readLines(m_path).contains(line(programFolder, version));
}

bool SeenFailures::add(const QString &programFolder, const QString &version, QString *error)
{
    QList<QByteArray> lines = readLines(m_path);
    const QByteArray entry = line(programFolder, version);
    // An entry already kept stays at its old place, so adding it again does not save it from being
    // dropped.
    if (lines.contains(entry))
        return true;
    lines << entry;
    // With 50 lines kept and one added, mid(1) drops the oldest; below capacity qMax gives 0.
    lines = lines.mid(qMax(0, int(lines.size()) - capacity));
    QByteArray text;
    for (const QByteArray &l : lines)
        text += l + '\n';
    return PrivateFile::write(m_path, text, error);
}
