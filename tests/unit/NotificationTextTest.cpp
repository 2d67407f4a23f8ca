/*
 * Checks how a web page's title and message become the summary and body of a desktop notification.
 * Each row is one call of fromPage() with the same host, which serves as the summary when the
 * title is empty or only blanks.
 */
#include "permission/NotificationText.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    const char *name;
    QString title;
    QString message;
    QString summary;
    QString body;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class NotificationTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(NotificationTextTest, TheDesktopShowsThePagesWordsAsText)
{
    const TextCase &c = GetParam();
    const NotificationText text = NotificationText::fromPage(c.title, c.message, QStringLiteral("portal.example.com"));
    EXPECT_EQ(text.summary, c.summary);
    EXPECT_EQ(text.body, c.body);
}

// The mark counts towards the limit: a title of 200 letters keeps summaryLimit - 1 of them and
// this one character fills the last place.
const QString ellipsis = QString(QChar(0x2026));

// The last row fixes the order of cutting and escaping. Of 1000 "<" signs bodyLimit - 1 are kept,
// and each then becomes the four characters of "&lt;", so the finished body may be longer than
// bodyLimit. Cutting after escaping could split an entity and show the reader a broken piece of
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, NotificationTextTest,
    ::testing::Values(
        TextCase{"plain words", QStringLiteral("Новое сообщение"), QStringLiteral("Счёт №7 оплачен"),
                 QStringLiteral("Новое сообщение"), QStringLiteral("Счёт №7 оплачен")},
        // The service would load the image and follow the link: they stay text.
        TextCase{"markup in the body", QStringLiteral("Hi"),
                 QStringLiteral("<img src=\"file:///etc/passwd\"><a href=\"https://x.test\">go</a> & more"),
                 QStringLiteral("Hi"),
                 QStringLiteral("&lt;img src=&quot;file:///etc/passwd&quot;&gt;&lt;a href=&quot;https://x.test&quot;"
                                "&gt;go&lt;/a&gt; &amp; more")},
        TextCase{"no title names the host", QString(), QStringLiteral("text"), QStringLiteral("portal.example.com"),
                 QStringLiteral("text")},
        TextCase{"blank title names the host", QStringLiteral(" \n "), QString(), QStringLiteral("portal.example.com"),
                 QString()},
        TextCase{"line breaks and runs of blanks", QStringLiteral("a\n\nb"), QStringLiteral("one\t  two\nthree"),
                 QStringLiteral("a b"), QStringLiteral("one two three")},
        TextCase{"a long title is cut", QString(200, QLatin1Char('t')), QStringLiteral("x"),
                 QString(NotificationText::summaryLimit - 1, QLatin1Char('t')) + ellipsis, QStringLiteral("x")},
        TextCase{"a long message is cut before escaping", QStringLiteral("t"), QString(1000, QLatin1Char('<')),
                 QStringLiteral("t"),
                 QString(NotificationText::bodyLimit - 1, QLatin1Char('<')).toHtmlEscaped() + ellipsis}),
    NamedRows());

} // namespace
