/*
 * Checks how a locale name is derived from `LC_ALL`, `LC_MESSAGES` and `LANG`. Each row builds a
 * process environment from nothing, so the locale of the machine running the tests has no
 * influence, and compares the result of `userLocaleName` with the expected name. The first
 * variable that is set and not empty decides, even when its value is unusable: `C` in `LC_ALL`
 * gives `xx` although `LANG` holds `ru_RU.UTF-8`.
 */
#include "NamedRows.h"
#include "portal/UserLocale.h"

#include <gtest/gtest.h>

struct LocaleCase
{
    const char *name;
    const char *lcAll;
    const char *lcMessages;
    const char *lang;
    const char *expected;
};

void PrintTo(const LocaleCase &c, std::ostream *os)
{
    *os << c.name;
}

class UserLocaleCases : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(UserLocaleCases, NameFromTheFirstSetVariable)
{
    const LocaleCase c = GetParam();
    QProcessEnvironment env;
    // A null pointer leaves the variable unset, while an empty string inserts it with an empty
    // value. The "passed over" rows depend on that difference, so this must stay a pointer test.
    if (c.lcAll)
        env.insert("LC_ALL", c.lcAll);
    if (c.lcMessages)
        env.insert("LC_MESSAGES", c.lcMessages);
    if (c.lang)
        env.insert("LANG", c.lang);
    EXPECT_EQ(userLocaleName(env), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserLocaleCases,
    ::testing::Values(LocaleCase{"LANG with a code set", nullptr, nullptr, "ru_RU.UTF-8", "ru-RU"},
                      LocaleCase{"LANG without a code set", nullptr, nullptr, "ru_RU", "ru-RU"},
                      LocaleCase{"LANG with another code set", nullptr, nullptr, "de_AT.ISO-8859-1", "de-AT"},
                      LocaleCase{"LC_ALL before the others", "en_US.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8", "en-US"},
                      LocaleCase{"empty LC_ALL passed over", "", "ru_RU.UTF-8", "en_US.UTF-8", "ru-RU"},
                      LocaleCase{"empty LC_MESSAGES passed over", nullptr, "", "ru_RU.UTF-8", "ru-RU"},
                      LocaleCase{"C in LC_ALL hides LANG", "C", nullptr, "ru_RU.UTF-8", "xx"},
                      LocaleCase{"POSIX", nullptr, nullptr, "POSIX", "xx"},
                      LocaleCase{"C with a code set", nullptr, nullptr, "C.UTF-8", "xx"},
                      LocaleCase{"language without a territory", nullptr, nullptr, "ru", "xx"},
                      LocaleCase{"modifier after the code set", nullptr, nullptr, "ru_RU.UTF-8@euro", "xx"},
                      LocaleCase{"modifier after the territory", nullptr, nullptr, "sr_RS@latin", "xx"},
                      LocaleCase{"cases swapped", nullptr, nullptr, "RU_ru", "xx"},
                      LocaleCase{"nothing set", nullptr, nullptr, nullptr, "xx"}),
    NamedRows());
