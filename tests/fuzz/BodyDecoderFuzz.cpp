// The body decoder. Input: the Content-Type value on the first line, the body after it. The UTF-8
// decoder (ours) must give well-formed UTF-16 of at most one unit per byte, agree with Qt on valid
// UTF-8, and be stable when its output is encoded and decoded again.
#include "portal/BodyDecoder.h"
#include "FuzzCheck.h"

namespace {
bool wellFormedUtf16(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

bool validUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray contentType;
    QByteArray body;
    fuzz::splitFirstLine(fuzz::bytes(data, size), &contentType, &body);

    const QString utf8 = BodyDecoder::decodeUtf8(body);
    FUZZ_CHECK(utf8.size() <= body.size());
    FUZZ_CHECK(wellFormedUtf16(utf8));
    if (validUtf8(body))
        FUZZ_CHECK(utf8 == QString::fromUtf8(body));
    FUZZ_CHECK(BodyDecoder::decodeUtf8(utf8.toUtf8()) == utf8);

    const std::optional<QString> text = BodyDecoder::decode(body, contentType);
    const QByteArray charset = BodyDecoder::charsetOf(contentType);
    if (charset.isEmpty() || charset.toLower() == "utf-8") {
        FUZZ_CHECK(text == utf8);
    } else {
        // iconv keeps state per conversion: a second decode of the same body gives the same text.
        FUZZ_CHECK(BodyDecoder::decode(body, contentType) == text);
    }
    return 0;
}
