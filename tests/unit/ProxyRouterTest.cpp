// The way each request goes under a PAC file (run by pacparser) or a fixed proxy: the PAC's list per
// URL, the file fetched once however many requests wait for it, and DIRECT when it cannot be fetched
// or run.
#include "net/ProxyRouter.h"
#include "NamedRows.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QByteArray officePac =
    "function FindProxyForURL(url, host) {\n"
    "  if (host == 'print.zav.test' || isPlainHostName(host)) return 'DIRECT';\n"
    "  if (shExpMatch(url, 'https://*')) return 'PROXY 127.0.0.1:9; PROXY live.lan:3128';\n"
    "  return 'PROXY live.lan:3128; DIRECT';\n"
    "}\n";

ProxySetup pacSetup()
{
    ProxySetup setup;
    setup.kind = ProxySetup::Kind::Pac;
    setup.source = ProxySetup::Source::PacVariable;
    setup.sourceName = QStringLiteral("ZAV_PROXY_PAC_URL");
    // Only passed on to the fetch function that each test supplies, so nothing has to listen
    // there.
    setup.pacUrl = QStringLiteral("http://127.0.0.1:1/proxy.pac");
    return setup;
}

QString routesOf(ProxyRouter &router, const char *url)
{
    // Gives the routes as text in the order to try them, such as "live.lan:3128, then DIRECT".
    return ProxyRoute::shown(router.decide(url).routes);
}

struct PacCase
{
    const char *name;
    const char *url;
    const char *routes;
};

void PrintTo(const PacCase &c, std::ostream *os)
{
    *os << c.name;
}

class PacRoutes : public ::testing::TestWithParam<PacCase>
{
};

TEST_P(PacRoutes, FollowTheScriptsAnswer)
{
    // The fetch function returns the script itself, so these cases test its evaluation and not the
    // transfer.
    ProxyRouter router(pacSetup(), [](const QString &, const ProxyRouter::CancelFlag *, QString *) { return std::optional<QByteArray>(officePac); });
    EXPECT_EQ(routesOf(router, GetParam().url), QString::fromUtf8(GetParam().routes));
}

INSTANTIATE_TEST_SUITE_P(
    Urls, PacRoutes,
    ::testing::Values(PacCase{"the portal over https", "https://portal.zav.test:8443/viewer2/",
                              "127.0.0.1:9, then live.lan:3128"},
                      PacCase{"the update host over http", "http://updates.zav.test/upd.json", "live.lan:3128, then DIRECT"},
                      PacCase{"the print host", "http://print.zav.test:8081/doc-42.pdf?rand=1", "DIRECT"},
                      PacCase{"a plain host name", "http://intranet/", "DIRECT"},
                      PacCase{"this machine's own address, as in the engine", "http://127.0.0.1:8080/upd.json", "DIRECT"}),
    NamedRows());

TEST(ProxyRouter, FetchesThePacOnceWhileTheOtherRequestsWaitForIt)
{
    // Atomic because a router that fetched more than once would do so from several threads, and
    // the count must be right in that case too.
    std::atomic<int> fetches{0};
    ProxyRouter router(pacSetup(), [&](const QString &url, const ProxyRouter::CancelFlag *, QString *) {
        EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:1/proxy.pac"));
        ++fetches;
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the probes all start meanwhile
        return std::optional<QByteArray>(officePac);
    });
    std::vector<std::thread> probes;
    std::vector<QString> answers(6);
    // i is captured by value because the loop changes it while the threads run. Each thread writes
    // its own element of a vector sized beforehand, so no lock is needed.
    for (int i = 0; i < 6; ++i)
        probes.emplace_back([&, i] { answers[size_t(i)] = routesOf(router, "http://updates.zav.test/upd.json"); });
    for (std::thread &probe : probes)
        probe.join();
    // Six requests, one fetch: the other five took the result of the first.
    EXPECT_EQ(fetches.load(), 1);
    for (const QString &answer : answers)
        EXPECT_EQ(answer, QStringLiteral("live.lan:3128, then DIRECT"));
}

// A close while the PAC file hangs must not wait for it: the waiting requests end, and the next
// request fetches it again instead of taking the cut-short fetch for a failure.
TEST(ProxyRouter, ACancelledRequestStopsWaitingForThePacFile)
{
    std::atomic<int> fetches{0};
    ProxyRouter router(pacSetup(), [&](const QString &, const ProxyRouter::CancelFlag *cancelled, QString *error)
                                       -> std::optional<QByteArray> {
        // Only the first fetch hangs; a later one returns the script at once.
        if (++fetches == 1) {
            // Ends only when the router's flag is set. If the caller's cancel did not reach this
            // flag, the joins below would wait forever.
            while (!cancelled->load()) // a PAC server that never answers
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            *error = QStringLiteral("cancelled");
            return std::nullopt;
        }
        return officePac;
    });
    ProxyRouter::CancelFlag closing{false};
    std::atomic<int> ended{0};
    std::vector<std::thread> probes;
    std::vector<ProxyRouter::Decision> decisions(3);
    for (int i = 0; i < 3; ++i)
        probes.emplace_back([&, i] {
            decisions[size_t(i)] = router.decide("https://portal.zav.test/", &closing);
            ++ended;
        });
    // Gives the three threads time to reach the wait; a request that did not wait would have ended
    // by now and raised the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ended.load(), 0) << "the requests did not wait for the PAC file";
    // Has to come before the joins, since the threads end only after it is set.
    closing = true;
    for (std::thread &probe : probes)
        probe.join();
    for (const ProxyRouter::Decision &decision : decisions)
        EXPECT_TRUE(decision.cancelled);
    // Made without a cancel flag. The right routes here show that the cut-short fetch was not kept
    // as a failure, which would have given DIRECT.
    EXPECT_EQ(routesOf(router, "https://portal.zav.test/"), QStringLiteral("127.0.0.1:9, then live.lan:3128"));
    // One cut-short fetch shared by the three requests, and one for the request after them.
    EXPECT_EQ(fetches.load(), 2);
}

// The script counts only when fetched is true; otherwise the fetch function returns nullopt.
struct BrokenCase
{
    const char *name;
    bool fetched;
    const char *script;
};

void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnusablePac : public ::testing::TestWithParam<BrokenCase>
{
};

// One stated result wherever the PAC fails: DIRECT, and the source says why.
TEST_P(UnusablePac, SendsEveryRequestDirect)
{
    const BrokenCase &c = GetParam();
    int fetches = 0;
    ProxyRouter router(pacSetup(), [&](const QString &, const ProxyRouter::CancelFlag *, QString *error) -> std::optional<QByteArray> {
        ++fetches;
        *error = QStringLiteral("connection refused");
        // With fetched true the transfer succeeds, so the fall-back to DIRECT must come from the
        // script being unusable.
        return c.fetched ? std::optional<QByteArray>(c.script) : std::nullopt;
    });
    // The second URL shows that the failure is remembered: it gets the same answer without another
    // fetch.
    for (const char *url : {"https://portal.zav.test/", "http://updates.zav.test/upd.json"}) {
        const ProxyRouter::Decision decision = router.decide(url);
        EXPECT_EQ(ProxyRoute::shown(decision.routes), QStringLiteral("DIRECT")) << url;
        EXPECT_FALSE(decision.fromVariables);
        // Only the beginning is compared, the variable's name and an opening bracket, because the
        // reason after it differs between the cases.
        EXPECT_TRUE(decision.source.startsWith(QStringLiteral("ZAV_PROXY_PAC_URL ("))) << decision.source.toStdString();
    }
    EXPECT_EQ(fetches, 1) << "a failed fetch is not tried again for every request";
}

// The last script loads and defines the right function but fails when called, so a check made only
// at loading would not catch it.
INSTANTIATE_TEST_SUITE_P(
    Failures, UnusablePac,
    ::testing::Values(BrokenCase{"not fetched", false, ""}, BrokenCase{"empty file", true, "  \n"},
                      BrokenCase{"not JavaScript", true, "<html>proxy moved</html>"},
                      BrokenCase{"no FindProxyForURL", true, "function other() { return 'PROXY a:1'; }"},
                      BrokenCase{"it throws", true, "function FindProxyForURL(u, h) { throw 'no'; }"}),
    NamedRows());

TEST(ProxyRouter, AFixedProxyIsPerSchemeAndBypassedForItsHosts)
{
    ProxySetup setup;
    setup.kind = ProxySetup::Kind::Fixed;
    setup.httpsProxy = ProxyRoute::proxy(QStringLiteral("proxy.lan"), 3128);
    setup.bypass = ProxyBypass::parse(QStringLiteral("intra.lan"));
    // No fetch function is passed: a fixed proxy has no PAC file to get.
    ProxyRouter router(setup);
    EXPECT_EQ(routesOf(router, "https://portal.zav.test/"), QStringLiteral("proxy.lan:3128"));
    // The entry "intra.lan" also covers hosts below it, and the bypass wins over the proxy set for
    // https.
    EXPECT_EQ(routesOf(router, "https://wiki.intra.lan/"), QStringLiteral("DIRECT"));
    EXPECT_EQ(routesOf(router, "http://portal.zav.test/"), QStringLiteral("DIRECT")) << "no http proxy was set";
}

} // namespace
