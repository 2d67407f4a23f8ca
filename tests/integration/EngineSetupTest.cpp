#include "EngineSetup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

TEST(EngineSetup, ChildProcessIsMarkedByAnArgumentBeginningWithType)
{
    const struct
    {
        std::vector<const char *> arguments;
        bool child;
    } cases[] = {
        {{"zav"}, false},
        {{"zav", "--type=renderer"}, true},
        {{"zav", "--no-sandbox", "--type=zygote"}, true},
        {{"zav", "--type="}, true},
        {{"zav", "--type"}, false},
        {{"zav", "-type=renderer", "--TYPE=gpu-process", "garbage", "--webEngineArgs"}, false},
    };
    for (const auto &c : cases) {
        std::vector<char *> argv;
        for (const char *a : c.arguments)
            argv.push_back(const_cast<char *>(a));
        EXPECT_EQ(EngineSetup::isEngineChildProcess(int(argv.size()), argv.data()), c.child) << c.arguments.back();
    }
}

TEST(EngineSetup, UserArgumentsNeverReachTheEngineOrTheApplication)
{
    EngineSetup setup;
    setup.prepare("/opt/zav/zav");
    const QStringList switches = EngineSetup::chromiumSwitches();
    ASSERT_EQ(setup.argc(), switches.size() + 2);
    EXPECT_STREQ(setup.argv()[0], "/opt/zav/zav");
    EXPECT_STREQ(setup.argv()[1], "--webEngineArgs");
    EXPECT_EQ(setup.argv()[setup.argc()], nullptr);
    EXPECT_TRUE(switches.contains("--no-sandbox"));
    EXPECT_EQ(switches.indexOf("--disable-web-security"), switches.indexOf("--safebrowsing-disable-download-protection") + 1);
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
