#include "signin/ServerLoginDialog.h"
#include "signin/ServerLoginRule.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = ServerLoginRule::Action;

const ProxyLogin typedLogin{QStringLiteral("anna"), QStringLiteral("typed")};
const ProxyLogin otherLogin{QStringLiteral("boris"), QStringLiteral("other")};

// One step: a request (address, realm) and the decision expected; the end of the prompt for a
// request with the user's login (empty: a cancel); or a new page.
struct Step
{
    enum Kind { Request, PromptEnds, PageStarts } kind;
    const char *url;
    const char *realm;
    Action expected;
    ProxyLogin login; // Request with Answer: the login expected; PromptEnds: the user's answer
};

Step request(const char *url, const char *realm, Action expected, ProxyLogin login = {})
{
    return {Step::Request, url, realm, expected, login};
}

Step answered(const char *url, const char *realm, ProxyLogin login = typedLogin)
{
    return {Step::PromptEnds, url, realm, Action::Refuse, login};
}

Step cancelled(const char *url, const char *realm)
{
    return {Step::PromptEnds, url, realm, Action::Refuse, {}};
}

Step pageStarts()
{
    return {Step::PageStarts, "", "", Action::Refuse, {}};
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

class ServerLoginRuleTest : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(ServerLoginRuleTest, DecidesEachRequest)
{
    ServerLoginRule rule;
    int index = 0;
    for (const Step &step : GetParam().steps) {
        ++index;
        const QUrl url(QString::fromLatin1(step.url));
        const QString realm = QString::fromLatin1(step.realm);
        switch (step.kind) {
        case Step::PromptEnds:
            rule.promptEnded(url, realm, step.login);
            continue;
        case Step::PageStarts:
            rule.onPageStarted();
            continue;
        case Step::Request:
            break;
        }
        const ServerLoginRule::Decision decision = rule.onRequest(url, realm);
        EXPECT_EQ(decision.action, step.expected) << "step " << index;
        if (step.expected == Action::Answer)
            EXPECT_EQ(decision.login, step.login) << "step " << index;
    }
}

const char *const page = "http://intra.test/report";
const char *const image = "http://intra.test/logo.png";

INSTANTIATE_TEST_SUITE_P(
    Sequences, ServerLoginRuleTest,
    ::testing::Values(
        RuleCase{"the first request asks the user", {request(page, "Reports", Action::Ask)}},
        RuleCase{"a wrong answer is asked again",
                 {request(page, "Reports", Action::Ask), answered(page, "Reports"), request(page, "Reports", Action::Ask),
                  answered(page, "Reports", otherLogin), request(image, "Reports", Action::Answer, otherLogin)}},
        RuleCase{"the user's answer serves the server's other requests in the realm, also in a later page",
                 {request(page, "Reports", Action::Ask), answered(page, "Reports"), pageStarts(),
                  request(image, "Reports", Action::Answer, typedLogin), request("http://INTRA.test:80/x", "Reports",
                                                                                  Action::Answer, typedLogin)}},
        RuleCase{"another realm, port or scheme of the server is asked apart",
                 {request(page, "Reports", Action::Ask), answered(page, "Reports"), request(image, "Admin", Action::Ask),
                  cancelled(image, "Admin"), request("http://intra.test:8080/r", "Reports", Action::Ask),
                  cancelled("http://intra.test:8080/r", "Reports"), request("https://intra.test/r", "Reports", Action::Ask)}},
        RuleCase{"a cancel refuses the page's later requests of that server and realm, with no question",
                 {request(page, "Reports", Action::Ask), cancelled(page, "Reports"), request(image, "Reports", Action::Refuse),
                  request(page, "Reports", Action::Refuse), request("http://other.test/", "Reports", Action::Ask)}},
        RuleCase{"a new page may ask again after a cancel",
                 {request(page, "Reports", Action::Ask), cancelled(page, "Reports"), pageStarts(),
                  request(page, "Reports", Action::Ask), answered(page, "Reports"),
                  request(image, "Reports", Action::Answer, typedLogin)}},
        RuleCase{"while the prompt is open, the server's other requests in the realm are refused",
                 {request(page, "Reports", Action::Ask), request(image, "Reports", Action::Refuse),
                  answered(page, "Reports"), request(image, "Reports", Action::Answer, typedLogin)}}),
    NamedRows());

struct NameCase
{
    const char *name;
    const char *url;
    const char *expected;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class ServerNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ServerNameTest, NamesTheHostAndAGivenPort)
{
    EXPECT_EQ(ServerLoginRule::serverName(QUrl(QString::fromLatin1(GetParam().url))).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerNameTest,
    ::testing::Values(NameCase{"host alone", "https://intra.test/a?ticket=secret", "intra.test"},
                      NameCase{"port given", "http://127.0.0.1:8081/", "127.0.0.1:8081"},
                      NameCase{"user info left out", "http://anna:pw@intra.test/", "intra.test"},
                      NameCase{"IPv6 in brackets", "http://[::1]:99/", "[::1]:99"}),
    NamedRows());

struct TextCase
{
    const char *name;
    QString realm;
    QString expected;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class ServerLoginTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ServerLoginTextTest, NamesTheServerAndTheRealm)
{
    EXPECT_EQ(ServerLoginDialog::text(QStringLiteral("intra.test"), GetParam().realm), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerLoginTextTest,
    ::testing::Values(
        TextCase{"with a realm", QStringLiteral("Reports"),
                 QStringLiteral("Сервер intra.test запрашивает имя пользователя и пароль для «Reports».")},
        TextCase{"without a realm", QString(), QStringLiteral("Сервер intra.test запрашивает имя пользователя и пароль.")},
        TextCase{"line breaks and runs of blanks become one blank", QStringLiteral("  Two\nlines  here "),
                 QStringLiteral("Сервер intra.test запрашивает имя пользователя и пароль для «Two lines here».")},
        TextCase{"a long realm is cut", QString(200, QLatin1Char('r')),
                 QStringLiteral("Сервер intra.test запрашивает имя пользователя и пароль для «%1…».")
                     .arg(QString(120, QLatin1Char('r')))}),
    NamedRows());

} // namespace
