#pragma once

#include <QString>

#include <functional>

// The name a downloaded file gets in the download folder. What a server or a link suggests is only a
// wish: it must never reach outside the folder, hide the file, carry control or direction characters
// that disguise its extension, be empty, or be longer than the file system takes. Letters of any
// script are kept.
class DownloadFileName
{
public:
    // What ext4, xfs and btrfs take for one name, in bytes of its UTF-8 form.
    static constexpr int maxNameBytes = 255;
    // The name when nothing usable is left of the suggestion.
    static inline const QString fallbackName = QStringLiteral("download");

    // A name safe to create in the download folder.
    static QString safe(const QString &suggested, int maxBytes = maxNameBytes);

    // The name with its number: "report (2).pdf" for ("report.pdf", 2), shortened before the extension
    // so that it stays within maxBytes. 0 gives the name itself.
    static QString numbered(const QString &safeName, int number, int maxBytes = maxNameBytes);

    // The first of name, "name (1).ext", "name (2).ext", ... that `taken` says is free; empty when
    // none up to a thousand is.
    static QString firstFree(const QString &safeName, const std::function<bool(const QString &)> &taken,
                             int maxBytes = maxNameBytes);
};
