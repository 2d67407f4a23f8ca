#include "UserLocale.h"

#include <gtest/gtest.h>

struct LocaleCase
{
    const char *lcAll;
    const char *lcMessages;
    const char *lang;
    const char *expected;
};

class UserLocaleCases : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(UserLocaleCases, NameFromTheFirstSetVariable)
{
    const LocaleCase c = GetParam();
    QProcessEnvironment env;
    if (c.lcAll)
        env.insert("LC_ALL", c.lcAll);
    if (c.lcMessages)
        env.insert("LC_MESSAGES", c.lcMessages);
    if (c.lang)
        env.insert("LANG", c.lang);
    EXPECT_EQ(userLocaleName(env), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, UserLocaleCases,
                         ::testing::Values(LocaleCase{nullptr, nullptr, "ru_RU.UTF-8", "ru-RU"},
                                           LocaleCase{nullptr, nullptr, "ru_RU", "ru-RU"},
                                           LocaleCase{nullptr, nullptr, "de_AT.ISO-8859-1", "de-AT"},
                                           LocaleCase{"en_US.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8", "en-US"},
                                           LocaleCase{"", "ru_RU.UTF-8", "en_US.UTF-8", "ru-RU"},
                                           LocaleCase{nullptr, "", "ru_RU.UTF-8", "ru-RU"},
                                           LocaleCase{"C", nullptr, "ru_RU.UTF-8", "xx"},
                                           LocaleCase{nullptr, nullptr, "POSIX", "xx"},
                                           LocaleCase{nullptr, nullptr, "C.UTF-8", "xx"},
                                           LocaleCase{nullptr, nullptr, "ru", "xx"},
                                           LocaleCase{nullptr, nullptr, "ru_RU.UTF-8@euro", "xx"},
                                           LocaleCase{nullptr, nullptr, "sr_RS@latin", "xx"},
                                           LocaleCase{nullptr, nullptr, "RU_ru", "xx"},
                                           LocaleCase{nullptr, nullptr, nullptr, "xx"}));
