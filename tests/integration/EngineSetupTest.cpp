#include "EngineSetup.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
    std::vector<char *> argv;
    for (const char *a : c.arguments)
        argv.push_back(const_cast<char *>(a));
    EXPECT_EQ(EngineSetup::isEngineChildProcess(int(argv.size()), argv.data()), c.child) << c.arguments.back();
}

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

// The program is given its own name and the engine switches, nothing else; what a user adds on the
// command line is left out (the launcher's program test starts it with such arguments).
TEST(EngineSetup, TheApplicationGetsTheProgramNameAndTheEngineSwitchesOnly)
{
    EngineSetup setup;
    setup.prepare("/opt/zav/zav");
    const std::vector<std::string> expected{"/opt/zav/zav",
                                            "--webEngineArgs",
                                            "--enable-gpu-plugin",
                                            "--enable-accelerated-plugins",
                                            "--enable-system-flash",
                                            "--enable-media-stream=1",
                                            "--enable-speech-input=1",
                                            "--disable-client-side-phishing-detection",
                                            "--safebrowsing-disable-auto-update",
                                            "--safebrowsing-disable-download-protection",
                                            "--disable-web-security",
                                            "--renderer-process-limit=1",
                                            "--no-sandbox",
                                            "--no-zygote",
                                            "--lang=en"};
    std::vector<std::string> given;
    for (int i = 0; i < setup.argc(); ++i)
        given.emplace_back(setup.argv()[i]);
    EXPECT_EQ(given, expected);
    EXPECT_EQ(setup.argv()[setup.argc()], nullptr);
}

TEST(EngineSetup, MissingResourcesAreReportedWithTheSystemError)
{
    ASSERT_EQ(EngineSetup::checkEngineFiles(), std::nullopt) << "the installed engine is complete";

    setenv("QTWEBENGINE_RESOURCES_PATH", "/nonexistent/resources", 1);
    const auto failure = EngineSetup::checkEngineFiles();
    unsetenv("QTWEBENGINE_RESOURCES_PATH");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->missing, "/nonexistent/resources/qtwebengine_resources.pak");
    EXPECT_EQ(failure->errorCode, ENOENT);
    EXPECT_EQ(EngineSetup::loadFailureText(*failure),
              "Error loading /nonexistent/resources/qtwebengine_resources.pak\n\nError code : 0x00000002");

    setenv("QTWEBENGINE_LOCALES_PATH", "/nonexistent/locales", 1);
    const auto locales = EngineSetup::checkEngineFiles();
    unsetenv("QTWEBENGINE_LOCALES_PATH");
    ASSERT_TRUE(locales.has_value());
    EXPECT_EQ(locales->missing, "/nonexistent/locales/en-US.pak");
}

} // namespace
