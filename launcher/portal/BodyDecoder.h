#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Turns a response body into text by the charset its Content-Type names.
class BodyDecoder
{
public:
    // The "charset" parameter with surrounding blanks and enclosing quotes removed; empty when none.
    static QByteArray charsetOf(const QByteArray &contentType);

    // No charset, or "utf-8" in any letter case: UTF-8, where each invalid sequence (a maximal
    // subpart, as in the Unicode and WHATWG decoders) becomes one U+FFFD. Any other charset goes
    // through iconv, with U+FFFD for each byte it cannot map. Empty when the charset is unknown.
    static std::optional<QString> decode(const QByteArray &body, const QByteArray &contentType);

    static QString decodeUtf8(const QByteArray &bytes);
};
