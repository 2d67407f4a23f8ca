#include "config/IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {
// A line without its line ending.
QByteArray content(const QByteArray &line)
{
    QByteArray text = line;
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    return text;
}

QByteArray lineEnding(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return "\r\n";
    if (line.endsWith('\n'))
        return "\n";
    if (line.endsWith('\r'))
        return "\r";
    return {};
}

// An entry's value as the reader takes it: one pair of double quotes around it is dropped, as
// installers and editors on other systems write them (version_major="2").
QByteArray unquoted(const QByteArray &value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

// The name of a "[name]" line; false for any other line.
bool sectionName(const QByteArray &line, QString *name)
{
    const QByteArray text = content(line).trimmed();
    if (!text.startsWith('['))
        return false;
    const int end = text.indexOf(']');
    if (end < 0)
        return false;
    *name = QString::fromUtf8(text.mid(1, end - 1).trimmed());
    return true;
}

bool entry(const QByteArray &line, QString *key, QByteArray *value)
{
    const QByteArray text = content(line);
    const int equals = text.indexOf('=');
    if (equals < 0)
        return false;
    *key = QString::fromUtf8(text.left(equals).trimmed());
    if (value)
        *value = text.mid(equals + 1).trimmed();
    return true;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

QString IniFile::path() const
{
    return m_path;
}

QString IniFile::error() const
{
    return m_error;
}

bool IniFile::parseInteger(const QByteArray &text, int *value)
{
    const QByteArray t = text.trimmed();
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        const QByteArray digits = t.mid(2);
        if (digits.size() > 8)
            return false;
        for (char c : digits) {
            if (!isxdigit(static_cast<unsigned char>(c)))
                return false;
        }
        bool ok = false;
        const uint bits = digits.toUInt(&ok, 16);
        if (!ok)
            return false;
        *value = static_cast<int>(bits);
        return true;
    }
    int start = 0;
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+'))
        start = 1;
    if (t.size() <= start)
        return false;
    for (int i = start; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
    }
    bool ok = false;
    const qlonglong number = t.toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;
    *value = static_cast<int>(number);
    return true;
}

QList<QByteArray> IniFile::readLines(bool *exists) const
{
    QList<QByteArray> lines;
    QFile file(m_path);
    *exists = file.open(QIODevice::ReadOnly);
    if (!*exists)
        return lines;
    return splitLines(file.readAll());
}

QList<QByteArray> IniFile::splitLines(const QByteArray &data)
{
    // A line ends at CR, LF or CR LF, whichever system wrote the file; each line keeps its ending.
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < data.size()) {
        const char c = data[at++];
        if (c == '\r' && at < data.size() && data[at] == '\n')
            ++at;
        if (c == '\r' || c == '\n') {
            lines.append(data.mid(start, at - start));
            start = at;
        }
    }
    if (start < data.size())
        lines.append(data.mid(start));
    return lines;
}

QByteArray IniFile::withSectionOf(const QByteArray &installed, const QByteArray &packaged, const QString &section)
{
    // Each line ends with a line break, so that a last line without one never runs into the next.
    const auto whole = [](const QByteArray &line) { return lineEnding(line).isEmpty() ? line + '\n' : line; };
    QByteArray replacement;
    bool found = false, inside = false;
    for (const QByteArray &line : splitLines(packaged)) {
        QString name;
        if (sectionName(line, &name))
            inside = sameName(name, section);
        if (inside) {
            replacement += whole(line);
            found = true;
        }
    }
    if (!found)
        return installed;
    QByteArray merged;
    bool skipping = false, written = false;
    for (const QByteArray &line : splitLines(installed)) {
        QString name;
        if (sectionName(line, &name)) {
            skipping = sameName(name, section);
            if (skipping && !written) {
                merged += replacement;
                written = true;
            }
        }
        if (!skipping)
            merged += whole(line);
    }
    if (!written)
        merged += replacement;
    return merged;
}

IniFile::Entry IniFile::find(const QList<QByteArray> &lines, const QString &section, const QString &key)
{
    Entry found;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (sectionName(lines[i], &name)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(name, section);
            if (inSection) {
                found.sectionLine = i;
                found.lastLineOfSection = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!content(lines[i]).trimmed().isEmpty())
            found.lastLineOfSection = i;
        QString entryKey;
        if (found.keyLine < 0 && entry(lines[i], &entryKey, nullptr) && sameName(entryKey, key))
            found.keyLine = i;
    }
    return found;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool exists = false;
    const QList<QByteArray> lines = readLines(&exists);
    const Entry found = find(lines, section, key);
    if (found.keyLine < 0)
        return defaultValue;
    QString entryKey;
    QByteArray text;
    entry(lines[found.keyLine], &entryKey, &text);
    int value = 0;
    return parseInteger(unquoted(text), &value) ? value : defaultValue;
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    m_error.clear();
    bool exists = false;
    QList<QByteArray> lines = readLines(&exists);
    if (!exists && QFile::exists(m_path)) {
        // Present but unreadable: writing would throw away what it holds.
        m_error = QStringLiteral("Unable to write to %1").arg(m_path);
        return false;
    }

    // New lines follow the file's own line endings.
    QByteArray newline = "\n";
    for (const QByteArray &line : lines) {
        if (!lineEnding(line).isEmpty()) {
            newline = lineEnding(line);
            break;
        }
    }
    auto endLastLine = [&] {
        if (!lines.isEmpty() && lineEnding(lines.last()).isEmpty())
            lines.last().append(newline);
    };

    const QByteArray number = QByteArray::number(value);
    const Entry found = find(lines, section, key);
    if (found.keyLine >= 0) {
        // Keep the key as written, up to and including "="; only the value changes.
        QByteArray &line = lines[found.keyLine];
        const QByteArray ending = lineEnding(line);
        line = content(line).left(content(line).indexOf('=') + 1) + number + ending;
    } else if (found.sectionLine >= 0) {
        const int at = found.lastLineOfSection;
        if (at == lines.size() - 1)
            endLastLine();
        lines.insert(at + 1, key.toLower().toUtf8() + '=' + number + newline);
    } else {
        endLastLine();
        if (!lines.isEmpty())
            lines.append(newline);
        lines.append('[' + section.toLower().toUtf8() + ']' + newline);
        lines.append(key.toLower().toUtf8() + '=' + number + newline);
    }

    // Written beside the file and renamed over it: the old file stays whole if anything fails.
    // Unbuffered, so a short write (full disk) shows in write()'s count: a buffered flush at
    // commit() would drop the rest unnoticed and rename a truncated file into place.
    const QByteArray data = lines.join();
    QSaveFile file(m_path);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    ok = ok && file.write(data) == data.size();
    ok = ok && file.commit();
    if (!ok) {
        file.cancelWriting();
        m_error = QStringLiteral("Unable to write to %1").arg(m_path);
    }
    return ok;
}
