/*
 * A table of calls to FindStatus::text(), which makes a search's status text from the searched
 * word, the active match's number and the match count.
 */
#include "find/FindStatus.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

namespace {

struct StatusCase
{
    std::string name;
    QString searched;
    int active;
    int matches;
    QString shown;
};

class FindStatusTest : public testing::TestWithParam<StatusCase>
{
};

TEST_P(FindStatusTest, SaysWhereInTheMatchesTheSearchIs)
{
    const StatusCase &c = GetParam();
    EXPECT_EQ(FindStatus::text(c.searched, c.active, c.matches), c.shown);
}

// Matches count from 1, and 0 means none is active yet, shown as it is; 7 of 3 is held at 3. An
// empty search shows nothing, even with 2 of 5 left over.
INSTANTIATE_TEST_SUITE_P(
    Table, FindStatusTest,
    testing::Values(StatusCase{"second of five", "word", 2, 5, QStringLiteral("2 из 5")},
                    StatusCase{"the only one", "word", 1, 1, QStringLiteral("1 из 1")},
                    StatusCase{"none", "word", 0, 0, QStringLiteral("Нет совпадений")},
                    StatusCase{"not yet moved to one", "word", 0, 3, QStringLiteral("0 из 3")},
                    StatusCase{"past the last", "word", 7, 3, QStringLiteral("3 из 3")},
                    StatusCase{"empty field", "", 0, 0, QString()},
                    StatusCase{"empty field, stale count", "", 2, 5, QString()}),
    NamedRows());

} // namespace
