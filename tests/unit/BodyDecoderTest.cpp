/*
 * Checks how BodyDecoder turns a body into text by the charset in its content type. The table
 * covers the UTF-8 default, other charsets, malformed bytes and charsets that must be refused with
 * nullopt. The last test looks at charsetOf alone, which picks the charset name out of the header.
 */
#include "portal/BodyDecoder.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

struct DecodeCase
{
    const char *name;
    QByteArray contentType;
    QByteArray body;
    std::optional<QString> text; // nullopt: the charset is unknown
};

class BodyDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(BodyDecoding, DecodesByTheDeclaredCharset)
{
    const DecodeCase &c = GetParam();
    const std::optional<QString> text = BodyDecoder::decode(c.body, c.contentType);
    // Stops the test on a mismatch, so past this point text having a value means that c.text has
    // one too.
    ASSERT_EQ(text.has_value(), c.text.has_value());
    if (text) {
        EXPECT_EQ(*text, *c.text);
    }
}

// What decoding puts in place of malformed input. A sequence cut short counts once: \xe2\x82
// before z gives one. Bytes that cannot belong together count singly: \xa0 may not follow \xed, so
// \xed\xa0\x80 gives three.
const QString R(QChar(0xFFFD));

// A hex escape swallows every hex digit after it, so the plain letters placed after escapes here
// are x and z; an a after \x82 would be read as part of the number. The empty body with an unknown
// charset expects nullopt, so having nothing to decode does not excuse the charset.
INSTANTIATE_TEST_SUITE_P(
    Table, BodyDecoding,
    ::testing::Values(
        DecodeCase{"NoHeaderIsUtf8", "", "\xd0\x96\xd0\xb8\xd0\xbc", QString::fromUtf8("Жим")},
        DecodeCase{"NoCharsetIsUtf8", "text/html", "\xe2\x82\xac", QString::fromUtf8("€")},
        DecodeCase{"Utf8AnyCase", "text/html; charset=UtF-8", "\xe2\x82\xac", QString::fromUtf8("€")},
        DecodeCase{"AstralIsTwoUnits", "text/plain", "\xf0\x9f\x98\x80", QString::fromUtf8("😀")},
        DecodeCase{"BomIsKept", "", "\xef\xbb\xbfx", QString(QChar(0xFEFF)) + "x"},
        // Each invalid sequence, however many bytes, is one replacement character.
        DecodeCase{"TruncatedThreeByteSequence", "", "a\xe2\x82z", "a" + R + "z"},
        DecodeCase{"TruncatedFourByteAtEnd", "", "a\xf0\x9f\x98", "a" + R},
        DecodeCase{"StrayContinuationBytes", "", "\x80\x80", R + R},
        DecodeCase{"InvalidLeadBytes", "", "\xff\xc0\xaf", R + R + R},
        DecodeCase{"EncodedSurrogate", "", "\xed\xa0\x80", R + R + R},
        DecodeCase{"AboveUnicodeRange", "", "\xf4\x90\x80\x80", R + R + R + R},
        DecodeCase{"Windows1251", "text/html; charset=windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2",
                   QString::fromUtf8("Привет")},
        DecodeCase{"QuotedAndBlanks", "text/html;  charset = \" KOI8-R \" ", "\xf0\xd2\xc9",
                   QString::fromUtf8("При")},
        DecodeCase{"UnmappedSingleByte", "text/plain; charset=windows-1251", "a\x98z", "a" + R + "z"},
        DecodeCase{"Latin1", "text/plain;charset=ISO-8859-1", "caf\xe9", QString::fromUtf8("café")},
        DecodeCase{"EmptyBodyUnknownCharsetStillFails", "text/html; charset=no-such-set", "", std::nullopt},
        DecodeCase{"UnknownCharset", "text/html; charset=klingon", "abc", std::nullopt},
        DecodeCase{"IconvSuffixRefused", "text/html; charset=windows-1251//IGNORE", "abc", std::nullopt}),
    NamedRows());

// Quotes are dropped, the parameter name matches in either case and the value ends at the next
// semicolon. An empty value and a missing parameter both give an empty result.
TEST(BodyDecoderTest, CharsetParameter)
{
    EXPECT_EQ(BodyDecoder::charsetOf("text/html; charset=\"utf-8\""), "utf-8");
    EXPECT_EQ(BodyDecoder::charsetOf("text/html; Charset=cp1251; q=1"), "cp1251");
    EXPECT_EQ(BodyDecoder::charsetOf("text/html; charset="), "");
    EXPECT_EQ(BodyDecoder::charsetOf("text/html"), "");
}
