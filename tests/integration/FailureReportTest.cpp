// The failure report against a local report address: what is posted, what a refusal or an address
// that does not answer leaves in the queue, and the next start sending it.
#include "FreePort.h"
#include "NamedRows.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "Waiting.h"
#include "loop/QtScheduler.h"
#include "rollout/FailureReport.h"
#include "rollout/ReportQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// 32 characters, passed to each report and expected back unchanged in the "desk" field.
const QString Desk = QStringLiteral("0123456789abcdef0123456789abcdef");

// Makes the one application object that Qt's event loop needs, unless the process already has one.
// The arguments are static because QCoreApplication keeps references to them for as long as it
// lives.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "failure-report-test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

// Starts a server whose /report route answers with the given status and an empty body. The caller
// has to check isRunning() before using it.
std::unique_ptr<TestServer> reportAddress(int status)
{
    return std::make_unique<TestServer>(
        QJsonObject{{"routes", QJsonObject{{"/report", QJsonObject{{"status", status}, {"body", ""}}}}}});
}

// Picks the POST requests out of what the server recorded, in order of arrival, so a GET that
// follows a redirect would not be counted as a report.
QList<QJsonObject> posts(const TestServer &server)
{
    QList<QJsonObject> result;
    for (const QJsonObject &request : server.requests()) {
        if (request.value("method").toString() == "POST")
            result << request;
    }
    return result;
}

// Reports one rollback and waits until nothing is on its way.
void reportAndSettle(const QString &url, const QString &stateFolder)
{
    // Declared before the report, which holds on to it, so it is destroyed after the report.
    QtScheduler scheduler;
    FailureReport report(scheduler, url, stateFolder, Desk);
    bool settled = false;
    report.report(FailureEvent::Outcome::RolledBack, FailureEvent::Reason::LauncherEndedEarly, "1.0", "1.1");
    report.whenSettled([&] { settled = true; });
    // A failed ASSERT returns from this function alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    ASSERT_TRUE(processEventsUntil(40000, [&] { return settled; }));
}

struct AnswerCase
{
    const char *name;
    int status;
    bool taken;
};

// Makes a failing case show its name instead of a dump of the struct's bytes.
void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReportAnswer : public ::testing::TestWithParam<AnswerCase>
{
protected:
    void SetUp() override { ensureApplication(); }
};
} // namespace

TEST_P(ReportAnswer, OnlyA2xxTakesTheEventOffTheQueue)
{
    const auto server = reportAddress(GetParam().status);
    ASSERT_TRUE(server->isRunning());
    // The closing slash matters: the queue's file name is appended directly to this string.
    const QString state = freshWorkFolder("failure-report") + "/";
    ASSERT_NO_FATAL_FAILURE(reportAndSettle(server->url("/report"), state));

    const QList<QJsonObject> sent = posts(*server);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("headers").toObject().value("content-type").toString(), "application/json");
    const QJsonObject event = QJsonDocument::fromJson(sent[0].value("body").toString().toUtf8()).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also catches a field that was added to what leaves the machine.
    EXPECT_EQ(event.keys(), (QStringList{"desk", "from", "outcome", "reason", "time", "to"}));
    EXPECT_EQ(event.value("desk").toString(), Desk);
    EXPECT_EQ(event.value("outcome").toString(), "rolled_back");
    EXPECT_EQ(event.value("reason").toString(), "launcher_ended_early");
    // Opens the queue afresh from its file, so this sees what a later start would find: with 204
    // no event is left, with 302 or 500 the one event is still there.
    EXPECT_EQ(ReportQueue(state + ReportQueue::fileName()).events().size(), GetParam().taken ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, ReportAnswer,
                         ::testing::Values(AnswerCase{"ok", 200, true}, AnswerCase{"created", 201, true},
                                           AnswerCase{"no content", 204, true},
                                           AnswerCase{"redirect", 302, false},
                                           AnswerCase{"not found", 404, false},
                                           AnswerCase{"server error", 500, false}),
                         NamedRows());

TEST(FailureReport, AnEventTheAddressMissedArrivesAtTheNextStart)
{
    ensureApplication();
    const QString state = freshWorkFolder("failure-report-down") + "/";
    // No server is started on this port, so the first attempt finds nobody answering and the event
    // has to stay in the queue.
    const int port = freePort();
    ASSERT_NO_FATAL_FAILURE(reportAndSettle(QStringLiteral("http://127.0.0.1:%1/report").arg(port), state));
    // Read before the next start, because a successful send empties the queue and the bytes are
    // needed for the comparison below.
    const QList<QByteArray> kept = ReportQueue(state + ReportQueue::fileName()).events();
    ASSERT_EQ(kept.size(), 1);

    const auto server = reportAddress(204);
    ASSERT_TRUE(server->isRunning());
    QtScheduler scheduler;
    // Shares nothing with the first report but the state folder and the desk; even the address
    // differs. The event can therefore reach it only through the queue file.
    FailureReport nextStart(scheduler, server->url("/report"), state, Desk);
    nextStart.sendKept();
    bool settled = false;
    nextStart.whenSettled([&] { settled = true; });
    ASSERT_TRUE(processEventsUntil(40000, [&] { return settled; }));
    const QList<QJsonObject> sent = posts(*server);
    ASSERT_EQ(sent.size(), 1);
    // The kept bytes are sent as they were stored, so the event's time is still that of the
    // rollback and not of the later sending.
    EXPECT_EQ(sent[0].value("body").toString().toUtf8(), kept[0]);
    EXPECT_TRUE(ReportQueue(state + ReportQueue::fileName()).events().isEmpty());
}

// A version the folder remembers as failed, rolled back while no updater watched, is reported by the
// next updater of that folder, once; the same version failed in another folder is another event.
TEST(FailureReport, ARollbackNoUpdaterWatchedIsReportedOnceByTheNextUpdater)
{
    ensureApplication();
    const QString state = freshWorkFolder("failure-report-unseen") + "/";
    const auto server = reportAddress(204);
    ASSERT_TRUE(server->isRunning());
    // Each call builds a new scheduler and report over the same state folder, as a restarted
    // updater would. Whatever stops a second report must therefore outlast these objects.
    const auto startUpdater = [&](const QString &programFolder) {
        QtScheduler scheduler;
        FailureReport report(scheduler, server->url("/report"), state, Desk, programFolder);
        report.sendKept();
        report.reportUnseenRollback("1.0", "1.1");
        bool settled = false;
        report.whenSettled([&] { settled = true; });
        ASSERT_TRUE(processEventsUntil(40000, [&] { return settled; }));
    };
    ASSERT_NO_FATAL_FAILURE(startUpdater("/opt/a/"));
    // The same folder and versions again: the count below has to stay at one.
    ASSERT_NO_FATAL_FAILURE(startUpdater("/opt/a/"));
    ASSERT_EQ(posts(*server).size(), 1);
    const QJsonObject event = QJsonDocument::fromJson(posts(*server)[0].value("body").toString().toUtf8()).object();
    EXPECT_EQ(event.value("reason").toString(), "rolled_back_at_launcher_start");
    EXPECT_EQ(event.value("from").toString(), "1.0");
    EXPECT_EQ(event.value("to").toString(), "1.1");
    EXPECT_FALSE(posts(*server)[0].value("body").toString().contains("/opt/a")) << "no path is sent";
    // The versions are unchanged and the folder differs, so this counts as a new event and brings
    // the total from one to two.
    ASSERT_NO_FATAL_FAILURE(startUpdater("/opt/b/"));
    EXPECT_EQ(posts(*server).size(), 2);
}

TEST(FailureReport, WithoutAnAddressNothingIsKeptOrSent)
{
    ensureApplication();
    const QString state = freshWorkFolder("failure-report-none") + "/";
    // With an empty address the report must still settle, or the wait in the helper would time out
    // and fail the test.
    ASSERT_NO_FATAL_FAILURE(reportAndSettle(QString(), state));
    EXPECT_FALSE(QFile::exists(state + ReportQueue::fileName()));
}
