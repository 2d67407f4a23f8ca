/*
 * Feeds console messages, load ends and network failures to a PageBridge and checks what it does
 * in answer. One RecordingHost stands in for the engine, caption, portal, crash page and printer
 * at once, and its frame writes to the same list, so a test compares one ordered list of lines
 * across all of them. Most cases are table rows: the row sets up the host, the bridge is built on
 * it, one event goes in, and the whole list must match. An ignored event therefore shows as an
 * empty list, and an extra or misplaced effect fails the row.
 */
#include "browser/BrowserEngine.h"
#include "NamedRows.h"
#include "bridge/PageBridge.h"
#include "bridge/CrashPageActions.h"
#include "bridge/PortalPages.h"
#include "config/InstalledVersion.h"
#include "print/DocumentPrinter.h"
#include "window/WindowCaption.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {
// Everything the bridge asks of the window and the browser, in order, as readable lines.
using Effects = std::vector<QString>;

// Writes its scripts into the host's list rather than one of its own, which is what lets a test
// see that a script ran after the caption was set and before a page was loaded.
class RecordingFrame : public BrowserFrame
{
public:
    explicit RecordingFrame(Effects &effects) : m_effects(effects) {}
    // Returns whatever the test stored, an empty string if it stored nothing. Only the tests of
    // the local pages' commands set it.
    QString url() const override { return currentUrl; }
    void runJavaScript(const QString &code) override { m_effects.push_back(QStringLiteral("js %1").arg(code)); }
    QString currentUrl;

private:
    // A reference, so the list must live as long as the frame; the host owns both.
    Effects &m_effects;
};

// The engine, the window's caption, the way to the portal and the printer, as the bridge sees them.
class RecordingHost : public BrowserEngine,
                      public WindowCaption,
                      public PortalPages,
                      public CrashPageActions,
                      public DocumentPrinter
{
public:
    void setLifecycleHandler(BrowserLifecycleEvents *) override {}
    void setPageHandler(PageEvents *) override {}
    bool createBrowser() override { return false; }
    bool isInitialized() const override { return true; }
    void closeBrowser() override {}
    void destroyHostPanel() override {}
    void setCaption(const QString &caption) override { effects.push_back("caption " + caption); }
    // Null stands for a browser that is not there. The bridge has to cope with that, and hasFrame
    // switches it on for a test.
    BrowserFrame *mainFrame() override { return hasFrame ? &frame : nullptr; }
    void load(const QString &url) override { effects.push_back("load " + url); }
    QString baseUrl() const override { return QStringLiteral("https://portal.test"); }
    void printRequested(const QString &documentUrl, const QString &localName) override
    {
        // The two-argument form of arg fills both places in one pass, so a percent sign and digit
        // within the address are not taken for a place marker.
        effects.push_back(QStringLiteral("print %1 -> %2").arg(documentUrl, localName));
    }
    bool isOfflinePage(const QString &url) const override { return url == offlinePage; }
    void retryConnection() override { effects.push_back(QStringLiteral("retry")); }
    bool isCrashPage(const QString &url) const override { return url == crashPage; }
    void reloadAfterCrash() override { effects.push_back(QStringLiteral("reload")); }

    // Static, so that the tables can name these addresses without having a host. The host
    // recognises its local pages by exact comparison with them.
    static inline const QString offlinePage = QStringLiteral("file:///opt/zav/appdata/offline.html");
    static inline const QString crashPage = QStringLiteral("file:///opt/zav/appdata/crash.html");

    Effects effects;
    RecordingFrame frame{effects};
    bool hasFrame = true;
    // Tests that leave this alone expect "ZAV Launcher 3.14" as the caption; the load-end table
    // overwrites both numbers.
    InstalledVersion version{3, 14};
};

// Ends in a slash because the expected document address is this text followed directly by the file
// name and ".pdf".
const QString printBase = QStringLiteral("http://print.test/docs/");

QString printOf(const QString &name)
{
    return QStringLiteral("print http://print.test/docs/%1.pdf -> %1.pdf").arg(name);
}

// The call made for the htaready command has no argument, unlike the one at a load end, which
// passes "1".
const QString splashReady = QStringLiteral("js splashScreen()");
} // namespace

// One console message and all it may cause. An empty expected list means that the message must be
// ignored.
struct ConsoleCase
{
    const char *name;
    QString message;
    Effects expected;
};

// GoogleTest finds this overload by the argument's type and shows the message in its output
// instead of the struct's raw bytes.
void PrintTo(const ConsoleCase &c, std::ostream *os)
{
    *os << c.message.toStdString();
}

class ConsoleCommand : public testing::TestWithParam<ConsoleCase>
{
};

// The message must start with exactly "Console::", but further copies of the prefix are expected
// to vanish in whatever case and place: "abCONSOLE::c" prints as "abc", and a file name of just
// "console::" becomes empty and is refused. Action names are matched with their case. A file name
// needs at least 3 UTF-16 code units: "жё" has 2 and fails, while "a" plus one emoji has 1 + 2 = 3
// and passes.
TEST_P(ConsoleCommand, ActsOnlyOnWellFormedCommands)
{
    // Declared before the bridge and so destroyed after it, as the bridge is given the host itself
    // to work on. The frame is present by default, so htaready has somewhere to run its script.
    RecordingHost host;
    PageBridge bridge(host, host, host, host, host, host.version, printBase);
    bridge.onConsoleMessage(GetParam().message);
    EXPECT_EQ(host.effects, GetParam().expected) << GetParam().name;
}

// How the text after the prefix reads as JSON (blanks, repeated and other-case names, numbers and
// other values as text, what is not one object) is the JSON reader's table; these rows are the
// bridge's own: the prefix, the actions, the file name's rules, and what it makes of a value's text.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleCommand,
    testing::Values(
        ConsoleCase{"print", R"(Console::{"action":"print","filename":"doc-42"})", {printOf("doc-42")}},
        ConsoleCase{"htaready", R"(Console::{"action":"htaready"})", {splashReady}},
        ConsoleCase{"prefix in lower case", R"(console::{"action":"print","filename":"doc-42"})", {}},
        ConsoleCase{"prefix in upper case", R"(CONSOLE::{"action":"htaready"})", {}},
        ConsoleCase{"prefix not at the start", R"( Console::{"action":"htaready"})", {}},
        ConsoleCase{"no prefix", R"({"action":"htaready"})", {}},
        ConsoleCase{"double prefix", R"(Console::Console::{"action":"print","filename":"doc-42"})", {printOf("doc-42")}},
        ConsoleCase{"prefix then other case", R"(Console::cOnSoLe::{"action":"htaready"})", {splashReady}},
        ConsoleCase{"other-case prefix inside the file name",
                    R"(Console::{"action":"print","filename":"abCONSOLE::c"})", {printOf("abc")}},
        ConsoleCase{"prefix inside a member name", R"(Console::{"actConsole::ion":"htaready"})", {splashReady}},
        ConsoleCase{"name that is only the prefix is left empty",
                    R"(Console::{"action":"print","filename":"console::"})", {}},
        ConsoleCase{"action in other case (print)", R"(Console::{"action":"Print","filename":"doc-42"})", {}},
        ConsoleCase{"action in other case (htaready)", R"(Console::{"action":"HTAREADY"})", {}},
        ConsoleCase{"unknown action", R"(Console::{"action":"open","filename":"doc-42"})", {}},
        ConsoleCase{"no action", R"(Console::{"filename":"doc-42"})", {}},
        ConsoleCase{"2 characters", R"(Console::{"action":"print","filename":"ab"})", {}},
        ConsoleCase{"3 characters", R"(Console::{"action":"print","filename":"abc"})", {printOf("abc")}},
        ConsoleCase{"2 UTF-16 code units outside ASCII", R"(Console::{"action":"print","filename":"жё"})", {}},
        ConsoleCase{"one letter beyond the BMP plus one: 3 code units",
                    QStringLiteral("Console::{\"action\":\"print\",\"filename\":\"a") + QString::fromUcs4(U"\U0001F600") +
                        "\"}",
                    {printOf(QStringLiteral("a") + QString::fromUcs4(U"\U0001F600"))}},
        ConsoleCase{"dots", R"(Console::{"action":"print","filename":".."})", {}},
        ConsoleCase{"space and letters kept as they are", R"(Console::{"action":"print","filename":"Счёт 7"})",
                    {printOf(QStringLiteral("Счёт 7"))}},
        ConsoleCase{"no filename", R"(Console::{"action":"print"})", {}},
        ConsoleCase{"not JSON", "Console::print doc-42", {}},
        ConsoleCase{"empty command", "Console::", {}},
        ConsoleCase{"number as file name", R"(Console::{"action":"print","filename":12345})", {printOf("12345")}},
        ConsoleCase{"object as file name reads empty", R"(Console::{"action":"print","filename":{"a":"bcd"}})", {}},
        ConsoleCase{"boolean as action", R"(Console::{"action":true})", {}}),
    NamedRows());

// Each character a plain file name may not hold, in the middle of an otherwise good name.
struct CharacterCase
{
    // Labels the row in words, as several of the characters cannot be shown.
    const char *name;
    char16_t character;
};

// Prints the label, because a NUL, tab or escape written raw would garble the test output.
void PrintTo(const CharacterCase &c, std::ostream *os)
{
    *os << c.name;
}

class ForbiddenCharacter : public testing::TestWithParam<CharacterCase>
{
};

// Checks the rule twice: directly on the name, then through a print command, which shows that the
// command path applies the rule as well.
TEST_P(ForbiddenCharacter, RefusesTheName)
{
    const char16_t character = GetParam().character;
    // Going through QChar keeps a NUL as an ordinary character in the middle; it does not end the
    // string.
    const QString name = QStringLiteral("doc") + QChar(character) + QStringLiteral("42");
    EXPECT_FALSE(PageBridge::isPlainFileName(name));

    // The same through a real command, with the character escaped in JSON.
    RecordingHost host;
    PageBridge bridge(host, host, host, host, host, host.version, printBase);
    bridge.onConsoleMessage(QStringLiteral(R"(Console::{"action":"print","filename":"doc\u%1-42"})")
                                       .arg(int(character), 4, 16, QLatin1Char('0')));
    // Shows the code as a number on failure, since the character itself may be invisible.
    EXPECT_TRUE(host.effects.empty()) << int(character);
}

// Nine punctuation marks, then samples of the control characters including both ends of their
// range, 0 and 31. The first character past that range that is allowed is the blank, 32, which the
// next test covers.
INSTANTIATE_TEST_SUITE_P(
    Table, ForbiddenCharacter,
    testing::Values(CharacterCase{"backslash", u'\\'}, CharacterCase{"slash", u'/'}, CharacterCase{"colon", u':'},
                    CharacterCase{"less than", u'<'}, CharacterCase{"greater than", u'>'},
                    CharacterCase{"double quote", u'"'}, CharacterCase{"bar", u'|'},
                    CharacterCase{"question mark", u'?'}, CharacterCase{"asterisk", u'*'},
                    CharacterCase{"NUL", char16_t(0)}, CharacterCase{"control 1", char16_t(1)},
                    CharacterCase{"tab", char16_t(9)}, CharacterCase{"line feed", char16_t(10)},
                    CharacterCase{"carriage return", char16_t(13)}, CharacterCase{"escape", char16_t(27)},
                    CharacterCase{"control 31", char16_t(31)}),
    NamedRows());

// The other side of the rule, so that it is not tightened by accident. Three dots pass here, while
// the command table refuses two. Character 127 passes as well, as the refused control characters
// end at 31.
TEST(PlainFileName, AllowsOtherPunctuationAndBlanks)
{
    for (const QString name : {QStringLiteral("doc 42"), QStringLiteral("a.b.c"), QStringLiteral("x#y"),
                               QStringLiteral("50%"), QStringLiteral("(1)"), QStringLiteral("..."),
                               QString(QChar(127)) + "ab"})
        EXPECT_TRUE(PageBridge::isPlainFileName(name)) << name.toStdString();
}

TEST(ConsoleCommandWithoutBrowser, HtareadyDoesNothing)
{
    RecordingHost host;
    // Makes mainFrame() return null, so the bridge must check the pointer before it runs the
    // splash script.
    host.hasFrame = false;
    PageBridge bridge(host, host, host, host, host, host.version, printBase);
    bridge.onConsoleMessage(R"(Console::{"action":"htaready"})");
    EXPECT_TRUE(host.effects.empty());
}

// A finished load with the installed version at that moment. The expected lines are in the order
// in which they must happen.
struct LoadEndCase
{
    const char *name;
    // Empty means that there is no main frame, which is not the same as a frame with an empty
    // address.
    std::optional<QString> url;
    int major;
    int minor;
    Effects expected;
};

// Puts the address and version in the output, with a fixed text for the row that has no address to
// print.
void PrintTo(const LoadEndCase &c, std::ostream *os)
{
    *os << (c.url ? c.url->toStdString() : std::string("(no main frame)")) << " " << c.major << "." << c.minor;
}

class LoadEnd : public testing::TestWithParam<LoadEndCase>
{
};

// The frame's own address stays empty here, so rows that expect a script or a redirect pass only
// if the bridge goes by the address handed to it.
TEST_P(LoadEnd, SetsCaptionThenTestsTheMarkers)
{
    RecordingHost host;
    // Set before the bridge is built, so the row does not depend on when the bridge reads the
    // version.
    host.version.versionMajor = GetParam().major;
    host.version.versionMinor = GetParam().minor;
    // Keeps the host consistent with the event: no address, no frame.
    host.hasFrame = GetParam().url.has_value();
    PageBridge bridge(host, host, host, host, host, host.version, printBase);
    bridge.onLoadFinished(GetParam().url);
    EXPECT_EQ(host.effects, GetParam().expected) << GetParam().name;
}

// Carries a query to show that the marker need not end the address. The test of sub-frames uses it
// too.
const QString webClient = QStringLiteral("https://portal.test/portal/webclient/index.php?x=1");
// The host's baseUrl() plus the viewer's login path. The redirect goes there even when the login
// page that caused it was on another host.
const QString viewerLogin = QStringLiteral("load https://portal.test/viewer2/login_v/index.php");

// The caption comes first in every row, and the address then decides on the rest. With both
// markers present the splash call precedes the redirect. Marker matching minds case, so
// "/LOGIN/index.php" brings no redirect. The viewer's own login page has "login_v" in its path and
// must not match, since redirecting it to itself would load it again at each load end.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadEnd,
    testing::Values(
        LoadEndCase{"loader page", QStringLiteral("file:///opt/zav//assets/loader.html"), 1, 2,
                    {"caption ZAV Launcher 1.2"}},
        LoadEndCase{"caption 0.0", QStringLiteral("about:blank"), 0, 0, {"caption ZAV Launcher 0.0"}},
        LoadEndCase{"caption without leading zeros", QStringLiteral("about:blank"), 10, 7,
                    {"caption ZAV Launcher 10.7"}},
        LoadEndCase{"web client", webClient, 1, 2,
                    {"caption ZAV Launcher 1.2", "js splashScreen(\"1\")"}},
        LoadEndCase{"web client marker in other case", QStringLiteral("https://portal.test/Portal/WebClient/index.php"),
                    1, 2, {"caption ZAV Launcher 1.2"}},
        LoadEndCase{"portal login", QStringLiteral("https://other.test/portal/login/index.php?next=a"), 1, 2,
                    {"caption ZAV Launcher 1.2", viewerLogin}},
        LoadEndCase{"login marker in other case", QStringLiteral("https://portal.test/LOGIN/index.php"), 1, 2,
                    {"caption ZAV Launcher 1.2"}},
        LoadEndCase{"viewer login page is never redirected",
                    QStringLiteral("https://portal.test/viewer2/login_v/index.php"), 1, 2,
                    {"caption ZAV Launcher 1.2"}},
        LoadEndCase{"both markers", QStringLiteral("https://p.test/portal/webclient/index.php?back=/login/index.php"), 1,
                    2,
                    {"caption ZAV Launcher 1.2",
                     "js splashScreen(\"1\")",
                     viewerLogin}},
        LoadEndCase{"no main frame", std::nullopt, 1, 2, {"caption ZAV Launcher 1.2"}},
        LoadEndCase{"offline page keeps the no-connection caption", RecordingHost::offlinePage, 1, 2,
                    {"caption Невозможно соединиться с сервером!"}}),
    NamedRows());

// A failure passed to the bridge ends like a finished load of the same address: the caption is
// set, and the login marker in the address brings the redirect.
TEST(NetworkFailureNobodyHandles, IsTheLoadEndOfTheEnginesOwnPage)
{
    RecordingHost host;
    PageBridge bridge(host, host, host, host, host, host.version, printBase);
    bridge.onNetworkFailure(QStringLiteral("https://other.test/portal/login/index.php"),
                            QStringLiteral("https://other.test/portal/login/index.php"));
    EXPECT_EQ(host.effects, (Effects{"caption ZAV Launcher 3.14", viewerLogin}));
}

// Only the offline page's button asks for a try now, and only the crash page's loads the crashed page
// again: the same commands from any other page are ignored.
struct LocalPageCommandCase
{
    const char *name;
    QString command;
    // The address that the main frame will report when the bridge looks up where a command came
    // from.
    QString mainFrameUrl;
    // False takes the frame away, so even the right address above must not help.
    bool hasFrame;
    Effects expected;
};

class LocalPageCommand : public testing::TestWithParam<LocalPageCommandCase>
{
};

// A console message does not say which page sent it, so unlike at a load end the bridge depends on
// the main frame's current address, which is set before the message goes in.
TEST_P(LocalPageCommand, ActsOnlyFromItsOwnPage)
{
    RecordingHost host;
    host.hasFrame = GetParam().hasFrame;
    host.frame.currentUrl = GetParam().mainFrameUrl;
    PageBridge bridge(host, host, host, host, host, host.version, printBase);
    bridge.onConsoleMessage(GetParam().command);
    EXPECT_EQ(host.effects, GetParam().expected);
}

const QString reconnect = QStringLiteral(R"(Console::{"action":"reconnect"})");
const QString reload = QStringLiteral(R"(Console::{"action":"reload"})");
const QString portalPage = QStringLiteral("https://portal.test/viewer2/login_v/index.php");
// Each command is tried from both local pages: offline accepts only reconnect, and crash accepts
// only reload. The rows without a browser carry the matching address on purpose, so it is the
// absent frame alone that stops them.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalPageCommand,
    testing::Values(LocalPageCommandCase{"reconnect from the offline page", reconnect, RecordingHost::offlinePage, true, {"retry"}},
                    LocalPageCommandCase{"reconnect from a portal page", reconnect, portalPage, true, {}},
                    LocalPageCommandCase{"reconnect from the loader page", reconnect, "file:///opt/zav//assets/loader.html", true, {}},
                    LocalPageCommandCase{"reconnect from the crash page", reconnect, RecordingHost::crashPage, true, {}},
                    LocalPageCommandCase{"reconnect without a browser", reconnect, RecordingHost::offlinePage, false, {}},
                    LocalPageCommandCase{"reload from the crash page", reload, RecordingHost::crashPage, true, {"reload"}},
                    LocalPageCommandCase{"reload from a portal page", reload, portalPage, true, {}},
                    LocalPageCommandCase{"reload from the offline page", reload, RecordingHost::offlinePage, true, {}},
                    LocalPageCommandCase{"reload without a browser", reload, RecordingHost::crashPage, false, {}}),
    NamedRows());

// The bridge is expected to keep no memory of an earlier load end: the same address twice gives
// the caption and the splash call twice, in the same alternating order.
TEST(LoadEndOfSubFrames, EachRepeatsTheSplashCall)
{
    RecordingHost host;
    PageBridge bridge(host, host, host, host, host, host.version, printBase);
    bridge.onLoadFinished(webClient); // the main frame
    bridge.onLoadFinished(webClient); // its iframe: the main frame's URL is what counts
    const QString splash = "js splashScreen(\"1\")";
    EXPECT_EQ(host.effects, (Effects{"caption ZAV Launcher 3.14", splash, "caption ZAV Launcher 3.14", splash}));
}
