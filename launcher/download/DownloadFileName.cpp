#include "download/DownloadFileName.h"

namespace {
// Longer tails are not an extension worth keeping whole ("a.verylongpartofaname").
constexpr int maxExtensionLength = 16;
constexpr int maxNumber = 999;

bool dropped(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:    // C0, C1, DEL: newlines, escapes, NUL
    case QChar::Other_Format:     // direction overrides and invisible marks that disguise a name
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The extension with its dot, or nothing; a leading dot is never one (safe names have none).
qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.size() - dot > maxExtensionLength + 1 || dot == name.size() - 1)
        return name.size();
    return dot;
}

// The longest head of text that is at most maxBytes in UTF-8, never splitting a surrogate pair.
QString headWithin(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const int size = int(text.mid(end, length).toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += length;
    }
    return text.left(end);
}

// Base and extension fitted into maxBytes together with a tail (" (2)"): the base gives way first.
QString fitted(const QString &base, const QString &tail, const QString &extension, int maxBytes)
{
    const int fixed = int(tail.toUtf8().size() + extension.toUtf8().size());
    if (fixed >= maxBytes)
        return headWithin(base + tail + extension, maxBytes);
    QString head = headWithin(base, maxBytes - fixed).trimmed();
    // A base cut down to nothing would leave a hidden ".ext" name.
    if (head.isEmpty())
        head = headWithin(DownloadFileName::fallbackName, maxBytes - fixed);
    return head + tail + extension;
}
} // namespace

QString DownloadFileName::safe(const QString &suggested, int maxBytes)
{
    QString name;
    name.reserve(suggested.size());
    for (const QChar c : suggested) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name += QLatin1Char('_');
        else if (!dropped(c))
            name += c;
    }
    name = name.trimmed();
    // No hidden files, no "." or "..": leading dots and the spaces between them go.
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start).isSpace()))
        ++start;
    name = name.mid(start);
    // A name ending in dots or spaces reads as another (and some file managers trim it themselves).
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.back().isSpace()))
        name.chop(1);
    if (name.isEmpty())
        name = fallbackName;
    return numbered(name, 0, maxBytes);
}

QString DownloadFileName::numbered(const QString &safeName, int number, int maxBytes)
{
    const qsizetype split = extensionStart(safeName);
    const QString tail = number > 0 ? QStringLiteral(" (%1)").arg(number) : QString();
    return fitted(safeName.left(split), tail, safeName.mid(split), maxBytes);
}

QString DownloadFileName::firstFree(const QString &safeName, const std::function<bool(const QString &)> &taken,
                                    int maxBytes)
{
    for (int number = 0; number <= maxNumber; ++number) {
        const QString candidate = numbered(safeName, number, maxBytes);
        if (!taken(candidate))
            return candidate;
    }
    return {};
}
