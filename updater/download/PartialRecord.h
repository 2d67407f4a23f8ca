#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// What a partly downloaded package belongs to: the address it came from, the whole package's size and
// the validator the server gave it, so that a later download continues it only while the server still
// serves the very same file. Kept as a small text file beside the partial package.
struct PartialRecord
{
    enum class ValidatorKind { ETag, LastModified };

    QByteArray url;
    qint64 totalBytes = 0;
    ValidatorKind validatorKind = ValidatorKind::ETag;
    QByteArray validator; // the header value as the server sent it

    QByteArray toText() const;
    // None when the text is not a whole, well-formed record.
    static std::optional<PartialRecord> fromText(const QByteArray &text);

    // The record for a whole answer; none when it could not be continued later: no size, or neither a
    // strong ETag nor a Last-Modified date (a weak ETag does not name the same bytes).
    static std::optional<PartialRecord> forAnswer(const QByteArray &url, const QByteArray &contentLength,
                                                  const QByteArray &etag, const QByteArray &lastModified);

    bool operator==(const PartialRecord &other) const;

    // A byte count as records and Content-Range/Content-Length carry it: digits only, no sign, no
    // leading blanks, at most 18 digits (so it never overflows); none otherwise.
    static std::optional<qint64> decimal(const QByteArray &text);
};
