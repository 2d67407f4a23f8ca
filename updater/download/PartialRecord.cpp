/*
 * Builds, writes and reads the four-line text that ties a partial file to its source. forAnswer()
 * makes a record from response headers and toText() serialises it; fromText() reverses that and
 * applies the same limits again, since the text may have been cut short or altered on disk. Both
 * ways in refuse rather than repair.
 */
#include "download/PartialRecord.h"

#include <QList>

namespace {
constexpr char firstLine[] = "zav-partial-package 1";
constexpr qint64 largestSize = qint64(1) << 50; // far beyond any package, well inside qint64

// Header values we store and send back: visible ASCII and spaces only, so no line can be smuggled
// into the record or into a request.
bool isPlainValue(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 4096)
        return false;
    // Where char is signed, bytes above 0x7f are negative and fail the first test; where it is
    // unsigned, they fail the second.
    for (const char c : value) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}
} // namespace

QByteArray PartialRecord::toText() const
{
    // Nothing is checked while writing: a line break in url or validator would yield text that
    // fromText() refuses.
    const QByteArray validatorName = validatorKind == ValidatorKind::ETag ? "etag" : "last-modified";
    return QByteArray(firstLine) + "\nurl " + url + "\nsize " + QByteArray::number(totalBytes) + "\n" + validatorName +
           " " + validator + "\n";
}

std::optional<PartialRecord> PartialRecord::fromText(const QByteArray &text)
{
    // The final newline marks the record as complete. Without this test, a record cut off inside
    // its last line would pass with a shortened validator.
    if (!text.endsWith('\n'))
        return std::nullopt;
    // The final newline is taken off first, as split() would otherwise return a fifth, empty item.
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.size() != 4 || lines[0] != firstLine)
        return std::nullopt;
    const auto field = [&](int index, const QByteArray &name) -> std::optional<QByteArray> {
        if (!lines[index].startsWith(name + ' '))
            return std::nullopt;
        return lines[index].mid(name.size() + 1);
    };
    PartialRecord record;
    const auto url = field(1, "url");
    const auto size = field(2, "size");
    if (!url || !size || !isPlainValue(*url))
        return std::nullopt;
    record.url = *url;
    // Converting the number back catches padded forms: "007" parses as 7, which prints as "7" and
    // does not match.
    const auto total = PartialRecord::decimal(*size);
    // Written without leading zeros: anything else was not written by us.
    if (!total || *total <= 0 || *total > largestSize || QByteArray::number(*total) != *size)
        return std::nullopt;
    record.totalBytes = *total;
    if (const auto etag = field(3, "etag")) {
        record.validatorKind = ValidatorKind::ETag;
        record.validator = *etag;
    } else if (const auto date = field(3, "last-modified")) {
        record.validatorKind = ValidatorKind::LastModified;
        record.validator = *date;
    } else {
        return std::nullopt;
    }
    if (!isPlainValue(record.validator) || record.validator.startsWith("W/"))
        return std::nullopt;
    return record;
}

std::optional<PartialRecord> PartialRecord::forAnswer(const QByteArray &url, const QByteArray &contentLength,
                                                      const QByteArray &etag, const QByteArray &lastModified)
{
    const auto total = PartialRecord::decimal(contentLength);
    if (!total || *total <= 0 || *total > largestSize || !isPlainValue(url))
        return std::nullopt;
    PartialRecord record;
    record.url = url;
    record.totalBytes = *total;
    // A strong ETag wins over the date; a weak, missing or unprintable one falls back to
    // Last-Modified.
    if (isPlainValue(etag) && !etag.startsWith("W/")) {
        record.validatorKind = ValidatorKind::ETag;
        record.validator = etag;
    } else if (isPlainValue(lastModified)) {
        record.validatorKind = ValidatorKind::LastModified;
        record.validator = lastModified;
    } else {
        return std::nullopt;
    }
    return record;
}

bool PartialRecord::operator==(const PartialRecord &other) const
{
    return url == other.url && totalBytes == other.totalBytes && validatorKind == other.validatorKind &&
           validator == other.validator;
}

std::optional<qint64> PartialRecord::decimal(const QByteArray &text)
{
    // Eighteen nines still fit in a qint64, whose largest value is 9223372036854775807, while
    // nineteen would not.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
