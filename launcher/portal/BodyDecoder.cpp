/*
 * Turns the bytes of a body into text by the charset its content type names. decode() gets the
 * name from charsetOf(): with none, or with utf-8, decodeUtf8() does the work and gives a text for
 * whatever bytes come. Another name goes to iconv, and the result is empty (nullopt) when the name
 * is malformed or iconv does not know it. Bytes that cannot be decoded become U+FFFD on both
 * paths.
 */
#include "portal/BodyDecoder.h"

#include <QRegularExpression>

#include <cerrno>
#include <iconv.h>

namespace {
constexpr char16_t replacement = 0xFFFD;

void appendCodePoint(QString &text, char32_t codePoint)
{
    if (codePoint > 0xFFFF) {
        // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give 0xD83D and
        // lower ten bits 0xDE00.
        const char32_t v = codePoint - 0x10000;
        text.append(QChar(char16_t(0xD800 + (v >> 10))));
        text.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
    } else {
        text.append(QChar(char16_t(codePoint)));
    }
}

// Charset names are passed to iconv_open; suffixes such as "//IGNORE" would change its behaviour.
bool isPlainCharsetName(const QByteArray &name)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z0-9._:+()-]{1,64}$)"));
    return pattern.match(QString::fromLatin1(name)).hasMatch();
}

std::optional<QString> decodeWithIconv(const QByteArray &body, const QByteArray &charset)
{
    if (!isPlainCharsetName(charset))
        return std::nullopt;
    iconv_t cd = iconv_open("UTF-16LE", charset.constData());
    if (cd == iconv_t(-1))
        return std::nullopt;

    QString text;
    text.reserve(body.size());
    char *in = const_cast<char *>(body.constData());
    size_t inLeft = size_t(body.size());
    char16_t buffer[4096];
    // Each round fills at most one buffer and keeps what was converted before an error. iconv
    // moves in and inLeft past the bytes it used, so after a full buffer (E2BIG) the next round
    // simply goes on.
    while (inLeft > 0) {
        char *out = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        text.append(reinterpret_cast<const QChar *>(buffer), qsizetype((sizeof(buffer) - outLeft) / 2));
        if (result != size_t(-1) || errno == E2BIG)
            continue;
        text.append(QChar(replacement));
        // One bad byte is skipped and decoding resumes at the next; without this step iconv would
        // stop at the same byte again and again.
        if (errno == EILSEQ) {
            ++in;
            --inLeft;
        } else {
            break; // EINVAL: the body ends inside a character
        }
    }
    // Flush a stateful decoder's pending output.
    char *out = reinterpret_cast<char *>(buffer);
    size_t outLeft = sizeof(buffer);
    if (iconv(cd, nullptr, nullptr, &out, &outLeft) != size_t(-1))
        text.append(reinterpret_cast<const QChar *>(buffer), qsizetype((sizeof(buffer) - outLeft) / 2));
    iconv_close(cd);
    return text;
}
} // namespace

QByteArray BodyDecoder::charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type itself, so the parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf('=');
        if (equals < 0 || parts[i].left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parts[i].mid(equals + 1).trimmed();
        // A matching pair of quotes is dropped: charset="koi8-r" gives koi8-r.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2).trimmed();
        return value;
    }
    return {};
}

std::optional<QString> BodyDecoder::decode(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || charset.toLower() == "utf-8")
        return decodeUtf8(body);
    return decodeWithIconv(body, charset);
}

QString BodyDecoder::decodeUtf8(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    int needed = 0;
    int seen = 0;
    char32_t codePoint = 0;
    // The range allowed for the next continuation byte. A lead byte may narrow it for the byte
    // right after it; once that one is accepted the range is 0x80 to 0xBF again.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (byte <= 0x7F) {
                text.append(QChar(char16_t(byte)));
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                codePoint = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                lower = byte == 0xE0 ? 0xA0 : 0x80; // no overlong forms
                upper = byte == 0xED ? 0x9F : 0xBF; // no surrogates
                needed = 2;
                codePoint = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                lower = byte == 0xF0 ? 0x90 : 0x80;
                upper = byte == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
                needed = 3;
                codePoint = byte & 0x07;
            } else {
                text.append(QChar(replacement));
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            // The sequence so far is one invalid sequence; this byte starts afresh.
            needed = seen = 0;
            codePoint = 0;
            lower = 0x80;
            upper = 0xBF;
            text.append(QChar(replacement));
            // Reads the same byte again as a start: E2 82 41 gives one U+FFFD and then "A". needed
            // is 0 by now, so the byte cannot come back here a second time.
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
        if (++seen == needed) {
            appendCodePoint(text, codePoint);
            needed = seen = 0;
            codePoint = 0;
        }
    }
    // The bytes ended inside a character: one U+FFFD stands for the part that came.
    if (needed != 0)
        text.append(QChar(replacement));
    return text;
}
