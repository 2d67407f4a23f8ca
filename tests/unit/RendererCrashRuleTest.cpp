#include "NamedRows.h"
#include "crash/RendererCrashRule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
using Ending = RendererEvents::Ending;
using Action = RendererCrashRule::Action;

struct End
{
    std::int64_t atMs;
    Ending ending;
};

struct CrashCase
{
    const char *name;
    std::vector<End> ends;
    std::vector<Action> actions; // one for each end, in order
};

void PrintTo(const CrashCase &c, std::ostream *os)
{
    *os << c.name;
}

class RendererEnds : public ::testing::TestWithParam<CrashCase>
{
};
} // namespace

TEST_P(RendererEnds, LoadThePageAgainUntilTheRendererKeepsEnding)
{
    RendererCrashRule rule;
    std::vector<Action> actions;
    for (const End &end : GetParam().ends)
        actions.push_back(rule.onRendererEnded(end.ending, end.atMs));
    EXPECT_EQ(actions, GetParam().actions);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RendererEnds,
    ::testing::Values(
        CrashCase{"one crash", {{1000, Ending::Crashed}}, {Action::LoadAgain}},
        CrashCase{"each abnormal kind counts",
                  {{0, Ending::Killed}, {10, Ending::Abnormal}, {20, Ending::Crashed}},
                  {Action::LoadAgain, Action::LoadAgain, Action::ShowCrashPage}},
        CrashCase{"a normal end asks for nothing and does not count",
                  {{0, Ending::Crashed}, {10, Ending::Normal}, {20, Ending::Normal}, {30, Ending::Crashed}},
                  {Action::LoadAgain, Action::Nothing, Action::Nothing, Action::LoadAgain}},
        CrashCase{"three within a minute",
                  {{0, Ending::Killed}, {20000, Ending::Killed}, {59999, Ending::Killed}},
                  {Action::LoadAgain, Action::LoadAgain, Action::ShowCrashPage}},
        CrashCase{"three spread over more than a minute",
                  {{0, Ending::Killed}, {30000, Ending::Killed}, {60000, Ending::Killed}},
                  {Action::LoadAgain, Action::LoadAgain, Action::LoadAgain}},
        CrashCase{"a renderer that keeps ending keeps the crash page",
                  {{0, Ending::Crashed}, {1, Ending::Crashed}, {2, Ending::Crashed}, {3, Ending::Crashed}},
                  {Action::LoadAgain, Action::LoadAgain, Action::ShowCrashPage, Action::ShowCrashPage}},
        CrashCase{"quiet for a minute: loaded again once more",
                  {{0, Ending::Crashed}, {1, Ending::Crashed}, {2, Ending::Crashed}, {70000, Ending::Crashed}},
                  {Action::LoadAgain, Action::LoadAgain, Action::ShowCrashPage, Action::LoadAgain}}),
    NamedRows());
