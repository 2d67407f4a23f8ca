/*
 * Covers how the launcher prepares the web engine: telling an engine child process by its
 * arguments, building the argument list for the application, and checking that the engine's files
 * are present. One test runs the real engine on a virtual display and judges the switches by their
 * effects, in what a page may read and which child processes exist. The child processes are found
 * by reading /proc, so that part is bound to Linux.
 */
#include "startup/EngineSetup.h"
#include "NamedRows.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One command line, program name included, and whether it should count as a child process's.
struct ChildCase
{
    const char *name;
    std::vector<const char *> arguments;
    bool child;
};

void PrintTo(const ChildCase &c, std::ostream *os)
{
    *os << c.name;
}

class EngineChildProcess : public ::testing::TestWithParam<ChildCase>
{
};

TEST_P(EngineChildProcess, IsMarkedByAnArgumentBeginningWithType)
{
    const ChildCase &c = GetParam();
    // Unlike the argv given to main, this array has no closing null pointer, so the code under
    // test has to keep within the count.
    std::vector<char *> argv;
    for (const char *a : c.arguments)
        argv.push_back(const_cast<char *>(a));
    EXPECT_EQ(EngineSetup::isEngineChildProcess(int(argv.size()), argv.data()), c.child) << c.arguments.back();
}

// The rows pin the match to the beginning "--type=" with its equals sign: an empty value still
// counts, while a bare "--type", a single dash or capitals do not.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineChildProcess,
    ::testing::Values(ChildCase{"program name alone", {"zav"}, false},
                      ChildCase{"renderer", {"zav", "--type=renderer"}, true},
                      ChildCase{"type after another switch", {"zav", "--no-sandbox", "--type=zygote"}, true},
                      ChildCase{"empty type", {"zav", "--type="}, true},
                      ChildCase{"type without a value", {"zav", "--type"}, false},
                      ChildCase{"look-alikes",
                                {"zav", "-type=renderer", "--TYPE=gpu-process", "garbage", "--webEngineArgs"}, false}),
    NamedRows());

// The program is given its own name, then the engine's marker and switches after it, nothing else;
// what a user adds on the command line is left out (the launcher's program test starts it with such
// arguments).
TEST(EngineSetup, TheApplicationGetsTheProgramNameAndOnlySwitchesForTheEngine)
{
    EngineSetup setup;
    setup.prepare("/opt/zav/zav");
    ASSERT_GE(setup.argc(), 2);
    EXPECT_STREQ(setup.argv()[0], "/opt/zav/zav");
    EXPECT_STREQ(setup.argv()[1], "--webEngineArgs");
    // rfind with position 0 can match only at the start, so this asks whether the argument begins
    // with two dashes.
    for (int i = 2; i < setup.argc(); ++i)
        EXPECT_EQ(std::string(setup.argv()[i]).rfind("--", 0), 0u) << setup.argv()[i];
    // Like main's argv, the list ends in a null pointer at index argc, which is not counted.
    EXPECT_EQ(setup.argv()[setup.argc()], nullptr);
}

// What the run's settings turn on (the single sign-on hosts) comes after the launcher's own switches,
// each as one argument.
TEST(EngineSetup, ExtraSwitchesFollowTheLaunchersOwn)
{
    EngineSetup setup;
    const QStringList extra{QStringLiteral("--auth-server-whitelist=intra.zav.test,wiki.zav.test"),
                            QStringLiteral("--auth-server-allowlist=intra.zav.test,wiki.zav.test")};
    setup.prepare("/opt/zav/zav", extra);
    const int own = int(EngineSetup::chromiumSwitches().size());
    // Program name and marker, then the launcher's switches, then the two extra ones. With 3 own
    // switches argc would be 7 and the extras would stand at 5 and 6.
    ASSERT_EQ(setup.argc(), 2 + own + 2);
    EXPECT_EQ(QString::fromUtf8(setup.argv()[2 + own]), extra[0]);
    EXPECT_EQ(QString::fromUtf8(setup.argv()[3 + own]), extra[1]);
    EXPECT_EQ(setup.argv()[setup.argc()], nullptr);
}

struct ChildProcess
{
    qint64 pid;
    QList<QByteArray> arguments;
};

// The processes whose parent is this one, with their command lines.
QList<ChildProcess> childProcesses()
{
    QList<ChildProcess> children;
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // The name may itself contain spaces or parentheses, so the split starts after the last
        // ")" and the space behind it. From "42 (a (b) c) S 17 0" the fields are S, 17 and 0, and
        // the parent is field 1.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // After the name in parentheses: state, then the parent's id.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        // value() gives an empty array when the field is missing, so an entry without a usable
        // stat line is skipped like any other process.
        if (fields.value(1) != ownPid)
            continue;
        // The kernel ends each argument with a NUL, so the split leaves an empty element at the
        // end.
        children.append({pid, readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0')});
    }
    return children;
}

// Compares whole arguments, so the type has to match exactly and not just begin alike.
int childrenOfType(const QList<ChildProcess> &children, const QByteArray &type)
{
    return int(std::count_if(children.cbegin(), children.cend(), [&](const ChildProcess &child) {
        return child.arguments.contains("--type=" + type);
    }));
}

// What the switches do in the engine: a page reads another origin's answer that carries no sharing
// header, two pages share one renderer, and the renderer is started directly, with no zygote before
// it. The engine's child processes are the launcher's own program, as in the launcher.
TEST(EngineSetup, TheEngineRunsWithTheSwitchesEffects)
{
    // Comes before the application, which needs a display when it is constructed, and is destroyed
    // after it.
    XvfbServer display;
    ASSERT_TRUE(display.isRunning());
    EngineSetup setup;
    setup.prepare(ZAV_APP_DIR "/zav");
    // Has to be set before the engine starts its first child process, which the page loads below
    // bring about.
    qputenv("QTWEBENGINEPROCESS_PATH", ZAV_APP_DIR "/zav");
    QApplication application(setup.argc(), setup.argv());

    // Two servers running at once listen on different ports, and the port is part of an origin, so
    // the page's fetch crosses origins.
    TestServer other(QJsonObject{{"routes", QJsonObject{{"/data", QJsonObject{{"body", "other origin"}}}}}});
    ASSERT_TRUE(other.isRunning());
    // The page reports through its title: "read" with the text received, or "refused" when the
    // fetch fails.
    const QString page = QStringLiteral(R"(<!doctype html><title>waiting</title><script>
fetch("%1").then(function (r) { return r.text(); }).then(
  function (text) { document.title = "read " + text; },
  function (error) { document.title = "refused"; });
</script>)")
                             .arg(other.url("/data"));
    TestServer portal(QJsonObject{
        {"routes", QJsonObject{{"/", QJsonObject{{"body", page},
                                                 {"headers", QJsonObject{{"Content-Type", "text/html"}}}}},
                               {"/second", QJsonObject{{"body", "<!doctype html><title>second</title>"},
                                                       {"headers", QJsonObject{{"Content-Type", "text/html"}}}}}}}});
    ASSERT_TRUE(portal.isRunning());

    QWebEngineView first;
    QWebEngineView second;
    first.resize(320, 240);
    second.resize(320, 240);
    first.load(QUrl(portal.url("/")));
    second.load(QUrl(portal.url("/second")));
    first.show();
    second.show();
    // Both final titles begin with "re" and "waiting" does not, so the wait ends on a refusal too,
    // and the next check then names the reason instead of a timeout.
    EXPECT_TRUE(processEventsUntil(60000, [&] { return first.title().startsWith("re") && second.title() == "second"; }))
        << first.title().toStdString() << " / " << second.title().toStdString();
    EXPECT_EQ(first.title(), QStringLiteral("read other origin")) << "the page was held to the same-origin policy";

    // Taken while both views are still alive; two pages with one renderer between them shows that
    // they share it.
    const QList<ChildProcess> children = childProcesses();
    QStringList seen;
    for (const ChildProcess &child : children)
        seen << QString::fromLocal8Bit(child.arguments.value(0) + ' ' + child.arguments.value(1));
    EXPECT_EQ(childrenOfType(children, "renderer"), 1) << seen.join(" | ").toStdString();
    EXPECT_EQ(childrenOfType(children, "zygote"), 0) << seen.join(" | ").toStdString();
}

TEST(EngineSetup, MissingResourcesAreReportedWithTheSystemError)
{
    // With the real files found first, the failures below can come only from the overridden paths.
    ASSERT_EQ(EngineSetup::checkEngineFiles(), std::nullopt) << "the installed engine is complete";

    setenv("QTWEBENGINE_RESOURCES_PATH", "/nonexistent/resources", 1);
    const auto failure = EngineSetup::checkEngineFiles();
    // Unset before the assertions, because a fatal one leaves the test at once and would pass the
    // false path on to later tests.
    unsetenv("QTWEBENGINE_RESOURCES_PATH");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->missing, "/nonexistent/resources/qtwebengine_resources.pak");
    EXPECT_EQ(failure->errorCode, ENOENT);
    // ENOENT is 2 on Linux, written as eight hexadecimal digits.
    EXPECT_EQ(EngineSetup::missingFileText(*failure),
              "Error loading /nonexistent/resources/qtwebengine_resources.pak\n\nError code : 0x00000002");

    // The resources path is back to normal, so the check gets past those files and stops at the
    // locale file.
    setenv("QTWEBENGINE_LOCALES_PATH", "/nonexistent/locales", 1);
    const auto locales = EngineSetup::checkEngineFiles();
    unsetenv("QTWEBENGINE_LOCALES_PATH");
    ASSERT_TRUE(locales.has_value());
    EXPECT_EQ(locales->missing, "/nonexistent/locales/en-US.pak");
}

} // namespace
