/*
 * Plays scripted sequences of requests and prompt ends against ProxyLoginRule and checks its
 * decision on each request. The steps of a case share one rule, so what a step expects depends on
 * the steps before it: which logins were given out, and whether a prompt is open or was cancelled.
 * Ask stands for a prompt being opened, and answered() or cancelled() ends it.
 */
#include "proxy/ProxyLoginRule.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = ProxyLoginRule::Action;

// The two logins share the first value and differ in the second, so a comparison tells which
// source an answer came from.
const ProxyLogin variablesLogin{QStringLiteral("anna"), QStringLiteral("from-variables")};
const ProxyLogin typedLogin{QStringLiteral("anna"), QStringLiteral("typed")};

// One step: a request (proxy host, request URL) and the decision expected, or the end of the prompt
// for a request with the user's login (empty: a cancel).
struct Step
{
    enum Kind { Request, PromptEnds } kind;
    const char *host;
    const char *url;
    Action expected;
    ProxyLogin login; // Request with Answer: the login expected; PromptEnds: the user's answer
};

// A login is passed only with Action::Answer; for Ask and Refuse the test does not compare it.
Step request(const char *host, const char *url, Action expected, ProxyLogin login = {})
{
    return {Step::Request, host, url, expected, login};
}

Step answered(const char *host, const char *url, ProxyLogin login = typedLogin)
{
    // Refuse merely fills the field: the expected action is not read for a prompt's end.
    return {Step::PromptEnds, host, url, Action::Refuse, login};
}

Step cancelled(const char *host, const char *url)
{
    return {Step::PromptEnds, host, url, Action::Refuse, {}};
}

struct RuleCase
{
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProxyLoginRuleTest : public ::testing::TestWithParam<RuleCase>
{
};

// The variables carry a login for the proxy "corp" only.
TEST_P(ProxyLoginRuleTest, DecidesEachRequest)
{
    // A new rule for each case, so nothing learned in one reaches the next. The lookup folds
    // letter case itself and so knows "CORP" as well as "corp"; other hosts get an empty login,
    // meaning that the variables have none.
    ProxyLoginRule rule([](const QString &host) { return host.toLower() == QLatin1String("corp") ? variablesLogin : ProxyLogin(); });
    int index = 0;
    for (const Step &step : GetParam().steps) {
        // Counts prompt ends too, so the number in a failure message is the step's place in the
        // case's list, from 1.
        ++index;
        const QString host = QString::fromLatin1(step.host);
        const QString url = QString::fromLatin1(step.url);
        if (step.kind == Step::PromptEnds) {
            rule.promptEnded(host, url, step.login);
            continue;
        }
        const ProxyLoginRule::Decision decision = rule.onRequest(host, url);
        EXPECT_EQ(decision.action, step.expected) << "step " << index;
        if (step.expected == Action::Answer)
            EXPECT_EQ(decision.login, step.login) << "step " << index;
    }
}

// The URL tells a repeat from a new request. For "corp", a then b gives Answer twice, while a then
// a gives Answer and then Ask, since asking again means that the login was refused. A typed login
// follows the same pattern: after answered("other", "a"), a repeat of a is Ask, while b gets the
// login once and is Ask at its second turn. A cancel holds for the proxy whatever the URL, and
// leaves other proxies alone.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ProxyLoginRuleTest,
    ::testing::Values(
        RuleCase{"the variables' login answers without a prompt", {request("corp", "a", Action::Answer, variablesLogin)}},
        RuleCase{"host names compare without letter case", {request("CORP", "a", Action::Answer, variablesLogin)}},
        RuleCase{"each request gets the variables' login once",
                 {request("corp", "a", Action::Answer, variablesLogin), request("corp", "b", Action::Answer, variablesLogin)}},
        RuleCase{"the same request asking again: the login was refused, the user is asked",
                 {request("corp", "a", Action::Answer, variablesLogin), request("corp", "a", Action::Ask)}},
        RuleCase{"no login in the variables: the user is asked", {request("other", "a", Action::Ask)}},
        RuleCase{"a wrong answer is asked again",
                 {request("other", "a", Action::Ask), answered("other", "a"), request("other", "a", Action::Ask),
                  answered("other", "a"), request("other", "a", Action::Ask)}},
        RuleCase{"the user's answer serves the proxy's other requests",
                 {request("other", "a", Action::Ask), answered("other", "a"), request("other", "b", Action::Answer, typedLogin),
                  request("other", "b", Action::Ask)}},
        RuleCase{"the user's answer takes the place of the variables' login",
                 {request("corp", "a", Action::Answer, variablesLogin), request("corp", "a", Action::Ask),
                  answered("corp", "a"), request("corp", "b", Action::Answer, typedLogin)}},
        RuleCase{"a cancel refuses this and every later request for that proxy",
                 {request("other", "a", Action::Ask), cancelled("other", "a"), request("other", "a", Action::Refuse),
                  request("other", "b", Action::Refuse)}},
        RuleCase{"while the prompt is open, other requests for its proxy are refused",
                 {request("other", "a", Action::Ask), request("other", "b", Action::Refuse), answered("other", "a"),
                  request("other", "b", Action::Answer, typedLogin)}},
        RuleCase{"proxies are decided apart",
                 {request("other", "a", Action::Ask), request("corp", "a", Action::Answer, variablesLogin),
                  cancelled("other", "a"), request("third", "a", Action::Ask), request("other", "a", Action::Refuse)}}),
    NamedRows());

} // namespace
