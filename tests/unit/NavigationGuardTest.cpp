/*
 * Feeds NavigationGuard the navigation types that Qt WebEngine reports and checks two results of a
 * call: the answer the engine gets and the commands that reach a recording process starter. The
 * table makes one call per fresh guard. The later tests keep one guard over several calls, because
 * a typed main-frame load adds its host to the trusted ones and the order of calls then decides
 * the answers. The last test installs a Qt message handler to read what the guard logs about its
 * decisions.
 */
#include "FakeProcessStarter.h"
#include "NamedRows.h"
#include "browser/NavigationGuard.h"

#include <gtest/gtest.h>

namespace {

using Type = QWebEnginePage::NavigationType;

// The hosts a guard starts from. Each test builds its own guard from this list, so a host learned
// in one test is unknown in the next.
const QStringList trusted{QStringLiteral("portal.example.com"), QStringLiteral("print.example.com")};

struct GuardCase
{
    const char *name;
    const char *url;
    Type type;
    bool mainFrame;
    bool allowed;
    // With allowed false this field tells two outcomes apart: an address means the navigation left
    // for the desktop, a null pointer means it was dropped without starting a program.
    const char *started; // what xdg-open was given, or nothing
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GuardCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << c.name;
}

class NavigationGuardTable : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(NavigationGuardTable, EngineRequestsAreDecidedAndForeignAddressesHandedToXdgOpen)
{
    const GuardCase &c = GetParam();
    FakeProcessStarter starter;
    // The guard works through this very starter, since the test reads the recorded starts from it
    // afterwards. Declared first, the starter also outlives the guard.
    NavigationGuard guard{NavigationPolicy(trusted), starter};
    EXPECT_EQ(guard.allows(QUrl(QString::fromUtf8(c.url)), c.type, c.mainFrame), c.allowed);
    // One text per start: the program, a blank, then the address. An address split at a blank
    // would read the same in this form, so the loop below counts the arguments as well.
    const QStringList expected = c.started ? QStringList{QStringLiteral("xdg-open ") + QString::fromUtf8(c.started)}
                                           : QStringList{};
    EXPECT_EQ(starter.started(), expected);
    // The address is one argument, whatever it holds.
    for (const FakeProcessStarter::Start &start : starter.starts)
        EXPECT_EQ(start.arguments.size(), 1);
}

// In the row with blanks and quotes QUrl writes the blank as %20 and the double quote as %22 but
// leaves ' and ; alone, so the expected text differs from the input. The data, blob and about rows
// expect neither a load nor a start in the main frame, while about:blank in a sub-frame is
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationGuardTable,
    ::testing::Values(
        GuardCase{"portal link", "https://portal.example.com/a", QWebEnginePage::NavigationTypeLinkClicked, true,
                  true, nullptr},
        GuardCase{"foreign link", "https://news.example.net/a?b=1", QWebEnginePage::NavigationTypeLinkClicked, true,
                  false, "https://news.example.net/a?b=1"},
        GuardCase{"foreign form", "https://news.example.net/post", QWebEnginePage::NavigationTypeFormSubmitted, true,
                  false, "https://news.example.net/post"},
        GuardCase{"script navigation", "https://news.example.net/", QWebEnginePage::NavigationTypeOther, true, false,
                  "https://news.example.net/"},
        GuardCase{"server redirect to a foreign host", "https://evil.example/x",
                  QWebEnginePage::NavigationTypeRedirect, true, false, "https://evil.example/x"},
        GuardCase{"server redirect to the print host", "http://print.example.com/d.pdf",
                  QWebEnginePage::NavigationTypeRedirect, true, true, nullptr},
        GuardCase{"address with blanks and quotes stays one argument", "https://evil.example/a b'c\";d",
                  QWebEnginePage::NavigationTypeLinkClicked, true, false, "https://evil.example/a%20b'c%22;d"},
        GuardCase{"launcher's own load", "https://portal.example.com/viewer2/login_v/index.php",
                  QWebEnginePage::NavigationTypeTyped, true, true, nullptr},
        GuardCase{"launcher's loader page", "file:///opt/zav//assets/loader.html",
                  QWebEnginePage::NavigationTypeTyped, true, true, nullptr},
        GuardCase{"data page a script starts", "data:text/html,x", QWebEnginePage::NavigationTypeOther, true, false,
                  nullptr},
        GuardCase{"data page a link starts", "data:text/html,x", QWebEnginePage::NavigationTypeLinkClicked, true,
                  false, nullptr},
        GuardCase{"blob page", "blob:https://portal.example.com/1", QWebEnginePage::NavigationTypeOther, true, false,
                  nullptr},
        GuardCase{"about page", "about:blank", QWebEnginePage::NavigationTypeLinkClicked, true, false, nullptr},
        GuardCase{"foreign sub-frame", "https://maps.example.net/", QWebEnginePage::NavigationTypeOther, false, true,
                  nullptr},
        GuardCase{"about sub-frame", "about:blank", QWebEnginePage::NavigationTypeOther, false, true, nullptr}),
    NamedRows());

TEST(NavigationGuard, ThePortalTheLauncherOpensIsTrustedFromThenOn)
{
    // The run-type document may name a base outside the settings; its pages link among themselves.
    FakeProcessStarter starter;
    NavigationGuard guard{NavigationPolicy(trusted), starter};
    const QUrl named(QStringLiteral("https://ru.portal.example.net/portal/webclient/index.php"));
    // The same address is asked about before and after the typed load, so only that load can
    // explain the change from false to true.
    EXPECT_FALSE(guard.allows(named, QWebEnginePage::NavigationTypeLinkClicked, true));
    // Only the host is shared with the address above; the path differs. Trust therefore has to be
    // kept by host, not by full address.
    EXPECT_TRUE(guard.allows(QUrl(QStringLiteral("https://ru.portal.example.net/viewer2/login_v/index.php")),
                             QWebEnginePage::NavigationTypeTyped, true));
    EXPECT_TRUE(guard.allows(named, QWebEnginePage::NavigationTypeLinkClicked, true));
    // Exactly one start: the first click was handed over, while the typed load and the second
    // click stayed in the window.
    EXPECT_EQ(starter.started(), QStringList{"xdg-open " + named.toString()});
    // A page's own navigation, even redirected, trusts nothing new.
    const QUrl foreign(QStringLiteral("https://evil.example/"));
    // The redirect comes first on purpose. If it taught the guard its target, the click that
    // follows would be allowed.
    EXPECT_FALSE(guard.allows(foreign, QWebEnginePage::NavigationTypeRedirect, true));
    EXPECT_FALSE(guard.allows(foreign, QWebEnginePage::NavigationTypeLinkClicked, true));
}

TEST(NavigationGuard, OnlyPagesOfTrustedHostsAreTrustedPages)
{
    // Which pages may save files: the portal's own, never the launcher's local pages or a page of
    // another scheme, even one made by a trusted page.
    FakeProcessStarter starter;
    NavigationGuard guard{NavigationPolicy(trusted), starter};
    const struct
    {
        const char *url;
        bool trusted;
    } pages[] = {
        {"https://portal.example.com/viewer2/login_v/index.php", true},
        {"http://PRINT.example.com/docs", true},
        {"https://news.example.net/", false},
        {"https://portal.example.com.evil.example/", false},
        {"file:///opt/zav/assets/loader.html", false},
        {"data:text/html,x", false},
        {"blob:https://portal.example.com/1", false},
        {"about:blank", false},
        {"", false},
    };
    // QUrl lowers the case of PRINT.example.com, so that row matches. The evil.example row only
    // begins with a trusted name and must fail as a whole host. In the blob address the portal's
    // name is part of the path and the host is empty. All rows share one test, so the address is
    // printed on failure.
    for (const auto &page : pages)
        EXPECT_EQ(guard.trustsPage(QUrl(QString::fromUtf8(page.url))), page.trusted) << page.url;

    // The portal base the launcher opens is trusted from then on, for downloads too.
    const QUrl chosen(QStringLiteral("https://ru.portal.example.net/viewer2/login_v/index.php"));
    EXPECT_FALSE(guard.trustsPage(chosen));
    EXPECT_TRUE(guard.allows(chosen, QWebEnginePage::NavigationTypeTyped, true));
    EXPECT_TRUE(guard.trustsPage(chosen));
}

// Collects what the navigation log says while it lives.
class LogCapture
{
public:
    // The lines are static and outlive a capture, so they are cleared before the handler is
    // installed; otherwise text of an earlier capture would be read as new.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handle); }
    // Puts the former handler back; without this, messages after the test would still be collected
    // here and not be printed.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const { return s_lines.join(QLatin1Char('\n')); }

private:
    // Qt takes a plain function pointer, so the handler is static and can only reach static data.
    // Messages of other categories are dropped while the capture lives, not passed to the former
    // handler.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QLatin1String(context.category) == QLatin1String("zav.navigation"))
            s_lines << message;
    }
    // Shared by all captures: a second one created while the first lives would empty the first
    // one's lines.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TEST(NavigationGuard, LogNamesTheHostAndTheDecisionButNeverPathOrQuery)
{
    FakeProcessStarter starter;
    NavigationGuard guard{NavigationPolicy(trusted), starter};
    // Must exist before the first allows() call, as lines logged earlier go to the former handler.
    const LogCapture log;
    guard.allows(QUrl(QStringLiteral("https://news.example.net/private/path?token=s3cret#frag")),
                 QWebEnginePage::NavigationTypeLinkClicked, true);
    guard.allows(QUrl(QStringLiteral("https://portal.example.com/inside?session=s3cret")),
                 QWebEnginePage::NavigationTypeLinkClicked, true);
    guard.allows(QUrl(QStringLiteral("data:text/html,s3cret")), QWebEnginePage::NavigationTypeOther, true);
    const QString text = log.text();
    // These checks search the joined text of all three calls, so they show that host and decision
    // were logged, not that they stand on the same line.
    EXPECT_TRUE(text.contains("news.example.net") && text.contains("default browser")) << text.toStdString();
    EXPECT_TRUE(text.contains("portal.example.com") && text.contains("in the window")) << text.toStdString();
    EXPECT_TRUE(text.contains("refusing") && text.contains("data:")) << text.toStdString();
    // Each word is a piece of an address passed above. The search covers the log's own wording
    // too, so a message that merely used the word "path" would also fail.
    for (const char *hidden : {"s3cret", "private", "path", "inside", "frag", "text/html"})
        EXPECT_FALSE(text.contains(QLatin1String(hidden))) << hidden << " in: " << text.toStdString();
}

} // namespace
