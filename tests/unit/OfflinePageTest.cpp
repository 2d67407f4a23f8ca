/*
 * Builds the page with OfflinePage::html() and searches its text for hosts, countdown, script and
 * content policy. The last two tests use an OfflinePage object instead, for matching its address
 * and for writing the file.
 */
#include "offline/OfflinePage.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The launcher's page for a missing connection: the servers it names cannot change its markup, its
// one script is the one its content policy admits, and the launcher recognises it by its address.
namespace {

// Decodes the bytes html() returns, so that Russian text can be compared as characters. The
// default of 8 seconds serves the tests to which the countdown does not matter.
QString pageOf(const QStringList &hosts, int seconds = 8)
{
    return QString::fromUtf8(OfflinePage::html(hosts, seconds));
}

struct HostCase
{
    const char *name;
    QString host;
    QString shownAs;
};

class OfflinePageHosts : public ::testing::TestWithParam<HostCase>
{
};

TEST_P(OfflinePageHosts, EachHostIsListedAsPlainText)
{
    const HostCase &c = GetParam();
    // A harmless host goes first, so a bad second one that damaged the list around it would be
    // noticed.
    const QString page = pageOf({QStringLiteral("first.example"), c.host});
    EXPECT_TRUE(page.contains(QStringLiteral("<li>first.example</li>"))) << page.toStdString();
    // A single arg() call does not scan the text it inserts, so the "%1 %6" row reaches the
    // comparison unchanged.
    EXPECT_TRUE(page.contains(QStringLiteral("<li>%1</li>").arg(c.shownAs))) << page.toStdString();
    // Whatever a host says, the page keeps its own elements: one list, one script, one button.
    EXPECT_EQ(page.count(QStringLiteral("<li>")), 2);
    // The tag is searched without its closing bracket, so one with attributes would be counted as
    // well. An escaped "&lt;script" does not match.
    EXPECT_EQ(page.count(QStringLiteral("<script")), 1);
    EXPECT_EQ(page.count(QStringLiteral("<button")), 1);
}

// The entity row shows that hosts are escaped even if they look escaped already: "a&amp;b" becomes
// "a&amp;amp;b" and is displayed exactly as given. The placeholder row would break if the page
// were filled by chained arg() calls, since a later call would replace the %1 inside a host.
INSTANTIATE_TEST_SUITE_P(
    Table, OfflinePageHosts,
    ::testing::Values(
        HostCase{"name", "portal.example", "portal.example"},
        HostCase{"ip address", "127.0.0.2", "127.0.0.2"},
        HostCase{"ipv6 address", "::1", "::1"},
        HostCase{"markup", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        HostCase{"closing the list", "</li></ul><button>", "&lt;/li&gt;&lt;/ul&gt;&lt;button&gt;"},
        HostCase{"attribute break out", "\" onclick=\"x", "&quot; onclick=&quot;x"},
        HostCase{"entity", "a&amp;b", "a&amp;amp;b"},
        HostCase{"placeholder", "%1 %6", "%1 %6"}),
    NamedRows());

TEST(OfflinePage, SaysWhatHappenedAndCountsDownToTheNextTry)
{
    const QString page = pageOf({QStringLiteral("portal.example")}, 16);
    EXPECT_TRUE(page.contains(QStringLiteral("<html lang=\"ru\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("Не удалось соединиться с сервером портала")));
    // The number stands in the page twice, as data and as visible text, and the two have to agree.
    EXPECT_TRUE(page.contains(QStringLiteral("data-seconds=\"16\"")));
    EXPECT_TRUE(page.contains(QStringLiteral(">Следующая попытка через 16 с</p>")));
    EXPECT_TRUE(page.contains(QStringLiteral(">Повторить</button>")));
    EXPECT_TRUE(page.contains(QStringLiteral("console.log('Console::{\"action\":\"reconnect\"}')")));

    // Zero seconds is not shown as a countdown of 0; the page says that the connection is being
    // checked.
    const QString now = pageOf({QStringLiteral("portal.example")}, 0);
    EXPECT_TRUE(now.contains(QStringLiteral(">Проверяем соединение…</p>"))) << now.toStdString();
    EXPECT_FALSE(pageOf({}).contains(QStringLiteral("<ul>"))) << "an empty list of servers";
}

TEST(OfflinePage, ItsContentPolicyAdmitsItsOwnScriptAndNothingElse)
{
    const QString page = pageOf({QStringLiteral("portal.example")});
    const QRegularExpressionMatch policy =
        QRegularExpression(QStringLiteral("Content-Security-Policy\" content=\"([^\"]*)\"")).match(page);
    ASSERT_TRUE(policy.hasMatch()) << page.toStdString();
    // The script may span several lines, and without this option the dot would stop at the first
    // line break and find nothing.
    const QRegularExpressionMatch script =
        QRegularExpression(QStringLiteral("<script>(.*)</script>"), QRegularExpression::DotMatchesEverythingOption)
            .match(page);
    ASSERT_TRUE(script.hasMatch());
    // A browser hashes the exact bytes between the script tags, blanks and line breaks included.
    // The hash is worked out here from the finished page, so a script edited without its hash
    // fails this test instead of being blocked in the window.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(script.captured(1).toUtf8(), QCryptographicHash::Sha256).toBase64());
    // The whole policy is compared, not searched, so an additional source would fail too.
    EXPECT_EQ(policy.captured(1), QStringLiteral("default-src 'none'; style-src 'unsafe-inline'; script-src 'sha256-%1'")
                                      .arg(hash));
}

TEST(OfflinePage, IsRecognisedByItsAddressOnly)
{
    const OfflinePage page(QStringLiteral("/opt/zav/appdata/offline.html"));
    EXPECT_EQ(page.url(), QStringLiteral("file:///opt/zav/appdata/offline.html"));
    EXPECT_TRUE(page.isShownAt(page.url()));
    // A doubled slash or a fragment still names the same page. A different file, a file address
    // with a server name, and the same path over https do not.
    EXPECT_TRUE(page.isShownAt(QStringLiteral("file:///opt/zav//appdata/offline.html")));
    EXPECT_TRUE(page.isShownAt(QStringLiteral("file:///opt/zav/appdata/offline.html#top")));
    EXPECT_FALSE(page.isShownAt(QStringLiteral("file:///opt/zav/assets/loader.html")));
    EXPECT_FALSE(page.isShownAt(QStringLiteral("file://server/opt/zav/appdata/offline.html")));
    EXPECT_FALSE(page.isShownAt(QStringLiteral("https://portal.example/opt/zav/appdata/offline.html")));
    EXPECT_FALSE(page.isShownAt(QString()));
}

TEST(OfflinePage, WritesThePageWholeAndReplacesTheLastOne)
{
    const QString folder = freshWorkFolder(QStringLiteral("offline-page"));
    const OfflinePage page(folder + QStringLiteral("/appdata/offline.html"));
    ASSERT_TRUE(page.write({QStringLiteral("first.example")}, 2));
    // The second write has other hosts and another delay, so the comparison below fails if the old
    // page stays or any of it is left over. Both writes are asserted, as reading after a failed
    // one would tell nothing.
    ASSERT_TRUE(page.write({QStringLiteral("second.example")}, 4));
    EXPECT_EQ(readFile(page.filePath()), OfflinePage::html({QStringLiteral("second.example")}, 4));

    // A folder where the file should be: nothing can be written, and the caller is told.
    const OfflinePage blocked(folder);
    EXPECT_FALSE(blocked.write({QStringLiteral("first.example")}, 2));
}

} // namespace
