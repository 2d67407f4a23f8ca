/*
 * Checks which portal address is chosen when servers answer, answer too briefly or fail, and what
 * is reported about it. FakeProber plays the servers from a scripted list of answers and records
 * each request, and Reports collects the captions and choices the selector sends out. Everything
 * runs on the calling thread, so the results can be compared as soon as selectPortal() returns.
 * One table checks the order of requests, the base, the captions and the login page; the other
 * checks whether any server answered and which hosts were tried. A separate test covers a prober
 * that throws.
 */
#include "portal/BodyProber.h"
#include "NamedRows.h"
#include "portal/PortalSelectionEvents.h"
#include "portal/PortalSelector.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {
const QString P = "https://primary.example";
const QString M1 = "https://mirror1.example";
const QString M2 = "https://mirror2.example";
const QString EU = "https://eu.example";
const QString INTL = "https://intl.example";
const QString RT = "https://rt.example/run_type.txt";
const QString Connect = "ZAV Launcher :: Connect";
// Expected in two rows only, both with a run-type document that did arrive but was of no use: one
// is 49 characters long, the other holds a url of 7. When the fetch itself fails, this caption is
// not expected.
const QString NoConnection = "Невозможно соединиться с сервером!";

// Every address is different, so a list of requests shows exactly which step of the selection made
// each one.
Endpoints endpoints()
{
    Endpoints e;
    e.primaryPortalUrl = P;
    e.mirrorPortalUrl1 = M1;
    e.mirrorPortalUrl2 = M2;
    e.euPortalUrl = EU;
    e.intlPortalUrl = INTL;
    e.runTypeUrl = RT;
    return e;
}

// What one request answers: a body, or a failure.
struct Answer
{
    // nullopt is a failed request; an empty string is a server that answered with nothing. The
    // outcome table relies on the difference.
    std::optional<QString> body;
};
Answer fails()
{
    return {std::nullopt};
}
Answer chars(int n)
{
    // The letter is one QChar but two bytes in UTF-8, so chars(100) is 100 characters and 200
    // bytes. A limit measured in bytes would therefore show up in the rows around 100.
    return {QString(n, QChar(u'ж'))};
}
// A run-type document padded with trailing blanks to the given length.
Answer doc(const char *json, int length)
{
    QString text = QString::fromUtf8(json);
    return {text + QString(qMax(0, length - int(text.size())), QLatin1Char(' '))};
}

// Answers each URL from its list in turn (the last answer repeats); unlisted URLs fail.
class FakeProber : public BodyProber
{
public:
    QMap<QString, std::vector<Answer>> answers;
    QStringList requests;

    std::optional<int> probeBodyLength(const QString &url, QString *body) override
    {
        // Counted before this request is added, so the first request for a URL gets 0 and thereby
        // the first answer in its list.
        const int nth = int(requests.count(url));
        requests << url;
        const auto it = answers.constFind(url);
        // The check for an empty list also protects the index below, where size() - 1 would wrap
        // round to a huge number.
        if (it == answers.constEnd() || it->empty())
            return std::nullopt;
        // With the answers {chars(150), fails()} the first request gets 150 characters and the
        // second and all later ones fail. This is how a row lets a server pass its first probe and
        // fail the verification.
        const Answer &a = (*it)[std::min<size_t>(size_t(nth), it->size() - 1)];
        if (!a.body)
            return std::nullopt;
        // The caller may pass a null pointer if it wants only the length. After a failed answer
        // the body is left untouched.
        if (body)
            *body = *a.body;
        return int(a.body->size());
    }
    void setCancelFlag(const std::atomic<bool> *) override {}
};

// What the selector reports: captions, and each choice as its base and login page.
class Reports : public PortalSelectionEvents
{
public:
    void onCaption(const QString &caption) override { captions << caption; }
    void onPortalChosen(const PortalChoice &choice) override
    {
        bases << choice.base;
        loads << choice.loginUrl;
        // Kept whole as well, because the outcome tests read anyServerAnswered and triedHosts,
        // which the two string lists do not hold.
        choices.push_back(choice);
    }

    QStringList captions;
    QStringList bases;
    QStringList loads;
    std::vector<PortalChoice> choices;
};

// The locale decides which half of the table a row belongs to. Only the exact text "ru-RU" leads
// to the run-type document; "ru-ru" takes the path through EU like any foreign locale.
struct SelectCase
{
    const char *name;
    QString locale;
    // URLs left out of this list fail, so a row names only the servers that answer.
    std::vector<std::pair<QString, std::vector<Answer>>> answers;
    // In order and with repeats: {EU, EU} is a first probe followed by its verification.
    QStringList requests;
    QString baseUrl;
    QStringList captions;
};

class PortalSelection : public ::testing::TestWithParam<SelectCase>
{
};
} // namespace

TEST_P(PortalSelection, ChoosesBaseAndLoadsItsLoginPage)
{
    const SelectCase &c = GetParam();
    FakeProber prober;
    for (const auto &[url, list] : c.answers)
        prober.answers.insert(url, list);
    const Endpoints e = endpoints();
    // Prober, endpoints and reports are declared before the selector, so they outlive whatever it
    // keeps of them.
    Reports reports;
    PortalSelector selector(prober, e, [&] { return c.locale; }, reports);
    selector.selectPortal();

    EXPECT_EQ(prober.requests, c.requests);
    // Comparing with a list of one element also checks that the choice was reported exactly once.
    EXPECT_EQ(reports.bases, QStringList{c.baseUrl});
    EXPECT_EQ(reports.captions, c.captions);
    EXPECT_EQ(reports.loads, QStringList{c.baseUrl + "/viewer2/login_v/index.php"});
}

// Two limits meet here: EU and INTL are taken from 100 characters on and asked a second time,
// while the fallbacks P, M1 and M2 need more than 100 and are asked once. So in Eu99ThenIntl100
// the requests are EU, INTL, INTL. If EU passes and then fails its verification, INTL is skipped
// and the fallbacks follow. An 8-character run-type url also goes through the fallbacks: it
// survives if all three give short answers, but one failed fallback clears it and P is chosen.
INSTANTIATE_TEST_SUITE_P(
    Table, PortalSelection,
    ::testing::Values(
        // Outside ru-RU.
        SelectCase{"EuExactly100TakenAndKept", "en-US", {{EU, {chars(100)}}}, {EU, EU}, EU, {Connect}},
        SelectCase{"Eu99ThenIntl100", "en-US", {{EU, {chars(99)}}, {INTL, {chars(100)}}}, {EU, INTL, INTL}, INTL,
                   {Connect}},
        SelectCase{"EuDownIntlUp", "de-DE", {{INTL, {chars(5000)}}}, {EU, INTL, INTL}, INTL, {Connect}},
        SelectCase{"XxTakesTheSamePath", "xx", {{EU, {chars(300)}}}, {EU, EU}, EU, {Connect}},
        SelectCase{"LocaleComparedWithCase", "ru-ru", {{EU, {chars(300)}}}, {EU, EU}, EU, {Connect}},
        SelectCase{"EuFailsVerificationThenPrimary101", "en-US",
                   {{EU, {chars(150), fails()}}, {P, {chars(101)}}}, {EU, EU, P}, P, {Connect}},
        SelectCase{"EuVerified99ThenMirror2", "en-US",
                   {{EU, {chars(150), chars(99)}}, {P, {chars(100)}}, {M1, {fails()}}, {M2, {chars(101)}}},
                   {EU, EU, P, M1, M2}, M2, {Connect}},
        SelectCase{"Fallbacks100NotEnough", "en-US", {{P, {chars(100)}}, {M1, {chars(100)}}, {M2, {chars(100)}}},
                   {EU, INTL, P, M1, M2}, P, {Connect}},
        SelectCase{"FirstFallbackAbove100EndsTheLoop", "en-US", {{M1, {chars(101)}}, {M2, {chars(999)}}},
                   {EU, INTL, P, M1}, M1, {Connect}},
        SelectCase{"EveryProbeFailsOutsideRu", "en-US", {}, {EU, INTL, P, M1, M2}, P, {Connect}},
        // ru-RU and the run-type document.
        SelectCase{"RunTypeUrlVerified", "ru-RU",
                   {{RT, {doc(R"({"url":"https://chosen.example"})", 50)}},
                    {"https://chosen.example", {chars(100)}}},
                   {RT, "https://chosen.example"}, "https://chosen.example", {Connect}},
        SelectCase{"RunTypeFirstUrlCounts", "ru-RU",
                   {{RT, {doc(R"({"id":1,"url":"https://chosen.example","url":"https://other.example"})", 50)}},
                    {"https://chosen.example", {chars(100)}}},
                   {RT, "https://chosen.example"}, "https://chosen.example", {Connect}},
        SelectCase{"RunTypeUrlFailsVerification", "ru-RU",
                   {{RT, {doc(R"({"url":"https://chosen.example"})", 80)}}, {M2, {chars(101)}}},
                   {RT, "https://chosen.example", P, M1, M2}, M2, {Connect}},
        SelectCase{"RunTypeFetchFailsMirror1Verified", "ru-RU", {{M1, {chars(100)}}}, {RT, M1}, M1, {Connect}},
        SelectCase{"RunTypeFetchFailsMirror1DownFallbacksFromPrimary", "ru-RU",
                   {{M1, {fails(), fails()}}, {P, {chars(50)}}, {M2, {chars(101)}}}, {RT, M1, P, M1, M2}, M2,
                   {Connect}},
        SelectCase{"RunType49CharsOfValidJson", "ru-RU",
                   {{RT, {doc(R"({"url":"https://chosen.example"})", 49)}}, {P, {chars(101)}}}, {RT, P}, P,
                   {Connect, NoConnection}},
        SelectCase{"RunTypeArray", "ru-RU",
                   {{RT, {doc(R"(["https://chosen.example","https://other.example"])", 60)}}, {P, {chars(100)}}},
                   {RT, P}, P, {Connect}},
        SelectCase{"RunTypeWithoutUrl", "ru-RU",
                   {{RT, {doc(R"({"URL":"https://chosen.example"})", 60)}}, {P, {chars(100)}}}, {RT, P}, P,
                   {Connect}},
        SelectCase{"RunTypeTrailingText", "ru-RU",
                   {{RT, {doc(R"({"url":"https://chosen.example"} x)", 60)}}, {P, {chars(100)}}}, {RT, P}, P,
                   {Connect}},
        SelectCase{"RunTypeNotVerifiedWhenItsBaseFails", "ru-RU",
                   {{RT, {doc(R"({"url":"https://chosen.example"} x)", 60)}}, {M1, {chars(101)}}}, {RT, P, P, M1},
                   M1, {Connect}},
        SelectCase{"RunTypeUrl7Chars", "ru-RU", {{RT, {doc(R"({"url":"http://"})", 50)}}}, {RT, P, M1, M2}, P,
                   {Connect, NoConnection}},
        SelectCase{"RunTypeUrl8CharsSurvivesShortFallbacks", "ru-RU",
                   {{RT, {doc(R"({"url":"http://a"})", 50)}},
                    {P, {chars(100)}},
                    {M1, {chars(10)}},
                    {M2, {chars(0)}}},
                   {RT, P, M1, M2}, "http://a", {Connect}},
        SelectCase{"RunTypeUrl8CharsClearedByAFailedFallback", "ru-RU",
                   {{RT, {doc(R"({"url":"http://a"})", 50)}}, {P, {chars(100)}}, {M2, {chars(100)}}},
                   {RT, P, M1, M2}, P, {Connect}},
        SelectCase{"RunTypeUrl10CharsUsedWithoutProbe", "ru-RU", {{RT, {doc(R"({"url":"http://abc"})", 50)}}},
                   {RT}, "http://abc", {Connect}},
        SelectCase{"EveryProbeFailsInRu", "ru-RU", {}, {RT, M1, P, M1, M2}, P, {Connect}}),
    NamedRows());

TEST(PortalSelectorTest, AThrowingProberCountsAsAFailedProbe)
{
    // A prober may throw instead of returning nullopt. The expected result is the same as in
    // EveryProbeFailsInRu: the primary portal and its login page, with no exception leaving
    // selectPortal().
    class ThrowingProber : public BodyProber
    {
    public:
        std::optional<int> probeBodyLength(const QString &, QString *) override { throw std::runtime_error("boom"); }
        void setCancelFlag(const std::atomic<bool> *) override {}
    } prober;
    const Endpoints e = endpoints();
    Reports reports;
    PortalSelector selector(prober, e, [] { return QStringLiteral("ru-RU"); }, reports);
    EXPECT_NO_THROW(selector.selectPortal());
    EXPECT_EQ(reports.bases, QStringList{P});
    EXPECT_EQ(reports.loads, QStringList{P + "/viewer2/login_v/index.php"});
}

namespace {
struct OutcomeCase
{
    const char *name;
    QString locale;
    std::vector<std::pair<QString, std::vector<Answer>>> answers;
    // True as soon as one request got a reply of whatever length, even if the selection could not
    // use it.
    bool anyServerAnswered;
    QStringList triedHosts;
};

class SelectionOutcome : public ::testing::TestWithParam<OutcomeCase>
{
};
} // namespace

// Besides its choice the selection tells whether any server answered at all, and names the hosts it
// tried, for the offline page.
TEST_P(SelectionOutcome, TellsWhetherAnyServerAnsweredAndWhichHostsWereTried)
{
    const OutcomeCase &c = GetParam();
    FakeProber prober;
    for (const auto &[url, list] : c.answers)
        prober.answers.insert(url, list);
    Endpoints e = endpoints();
    // Port, path, query and fragment are added so that the row can show that only "rt.example"
    // reaches the list of hosts. FakeProber looks answers up by the full URL, so a row that
    // answers this document has to repeat the address exactly.
    e.runTypeUrl = "https://rt.example:8443/run_type.txt?key=secret#part";
    Reports reports;
    PortalSelector selector(prober, e, [&] { return c.locale; }, reports);
    selector.selectPortal();

    // An ASSERT, because the lines below read choices[0], which must not happen on an empty
    // vector.
    ASSERT_EQ(reports.choices.size(), 1u);
    EXPECT_EQ(reports.choices[0].anyServerAnswered, c.anyServerAnswered);
    EXPECT_EQ(reports.choices[0].triedHosts, c.triedHosts);
}

// In ru-RU with every probe failing the requests are RT, M1, P, M1, M2. The second M1 adds
// nothing, which gives four hosts in the order they were first asked. The rows with 3 and with 0
// characters try all five hosts, just as if nothing had answered, yet report that a server did
// answer. Hosts that were not reached are not listed: when EU is taken, eu.example stands alone.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectionOutcome,
    ::testing::Values(
        OutcomeCase{"every probe fails outside ru", "en-US", {}, false,
                    {"eu.example", "intl.example", "primary.example", "mirror1.example", "mirror2.example"}},
        OutcomeCase{"every probe fails in ru, hosts once each and without path or query", "ru-RU", {}, false,
                    {"rt.example", "mirror1.example", "primary.example", "mirror2.example"}},
        OutcomeCase{"an answer too short to be chosen is still an answer", "en-US", {{M2, {chars(3)}}}, true,
                    {"eu.example", "intl.example", "primary.example", "mirror1.example", "mirror2.example"}},
        OutcomeCase{"an empty answer is still an answer", "en-US", {{EU, {chars(0)}}}, true,
                    {"eu.example", "intl.example", "primary.example", "mirror1.example", "mirror2.example"}},
        OutcomeCase{"a base that answers", "en-US", {{EU, {chars(300)}}}, true, {"eu.example"}},
        OutcomeCase{"the run-type document answered, no base did", "ru-RU",
                    {{"https://rt.example:8443/run_type.txt?key=secret#part", {doc(R"({"url":"http://"})", 50)}}},
                    true, {"rt.example", "primary.example", "mirror1.example", "mirror2.example"}}),
    NamedRows());
