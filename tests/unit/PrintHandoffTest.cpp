/*
 * Drives PrintHandoff on virtual time, with fakes in place of the download, the viewer process,
 * the message box, the quit check and the clock. A test hands in a document by request() or
 * documentWritten(), advances the FakeScheduler, and then compares the viewer starts, with their
 * times, and the files left in a temporary folder. The cases rest on two timers: a hand-off tick
 * 500 ms after a document is ready, and a deletion tick 10000 ms after the hand-off that started
 * it. A timer already running keeps its schedule when a newer request comes, so several expected
 * times count from an earlier request.
 */
#include "print/DocumentDownloader.h"
#include "FakeMessageBox.h"
#include "FakeProcessStarter.h"
#include "FakeQuitGate.h"
#include "FakeScheduler.h"
#include "print/LocalClock.h"
#include "print/ModalMessageBox.h"
#include "print/PrintHandoff.h"
#include "desktop/ProcessStarter.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
// Writes the document's name into the target unless told to fail, and reports at once (as a
// transfer's end arrives); may let virtual time pass while it "transfers". With holdTransfers the
// test ends each transfer itself.
class FakeDownloader : public DocumentDownloader
{
public:
    void start(const QString &url, const QString &targetPath, Done done) override
    {
        urls.push_back(url);
        // Queued before whileTransferring runs, so that the transfer is already pending, and open
        // to a cancel(), while virtual time passes.
        pending.push_back({targetPath, std::move(done)});
        if (whileTransferring)
            whileTransferring();
        if (!holdTransfers)
            finishOldest();
    }
    void cancel() override
    {
        // Counts calls, even with nothing pending. The dropped transfers' done callbacks are not
        // run, so a cancelled document reports no outcome at all.
        ++cancels;
        pending.clear();
    }
    void finishOldest()
    {
        // A cancel may have emptied the list before start() gets here or before a test ends the
        // transfer by hand.
        if (pending.empty())
            return;
        // Copied out and erased before done runs: if done led back into start() or cancel(), the
        // vector would change, and a reference into it would dangle.
        const Transfer transfer = pending.front();
        pending.erase(pending.begin());
        // Only Downloaded touches the disk. Under the other outcomes a file already at the target
        // stays as it was, unless the code under test removes it.
        if (outcome == Outcome::Downloaded) {
            QFile file(transfer.targetPath);
            // WriteOnly truncates an older file. The content is the newest URL, query included,
            // which lets a test tell the new document from an old one.
            if (file.open(QIODevice::WriteOnly))
                file.write(urls.back().toUtf8());
        }
        transfer.done({outcome, QString()});
    }

    struct Transfer
    {
        QString targetPath;
        Done done;
    };
    // Read when a transfer ends, not when it starts, so a test may set it between two requests on
    // the same fixture.
    Outcome outcome = Outcome::Downloaded;
    bool holdTransfers = false;
    // Runs inside start(), before the outcome is reported; a test advances the scheduler here to
    // let timers come due in mid-transfer.
    std::function<void()> whileTransferring;
    std::vector<QString> urls;
    std::vector<Transfer> pending;
    int cancels = 0;
};

// The wall clock stands still, so only the scheduler's virtual time moves and a run does not
// depend on the day it is made.
class FixedClock : public LocalClock
{
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(1797340136000, QTimeZone::utc()); }
};

QString workFolderTemplate()
{
    // QTemporaryDir creates just the last folder of its template, so the parent has to exist
    // first. The XXXXXX becomes random characters, which keeps the tests' folders apart.
    QDir().mkpath(ZAV_TEST_WORK_DIR);
    return QStringLiteral(ZAV_TEST_WORK_DIR "/print-XXXXXX");
}

class PrintHandoffTest : public testing::Test
{
protected:
    // A fatal failure in SetUp() skips the test body, which would otherwise read and write under
    // an empty path.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Ends in a slash because file names are appended to it directly, here and in viewerAt().
    QString folder() const { return m_dir.path() + "/"; }
    QString pathOf(const QString &name) const { return folder() + name; }
    bool exists(const QString &name) const { return QFile::exists(pathOf(name)); }
    // The start expected at virtual time "at": the path of "pdf" in the test's folder, with the
    // document's full path as its one argument.
    FakeProcessStarter::Start viewerAt(int64_t at, const QString &name) const { return {at, folder() + "pdf", {pathOf(name)}}; }
    // Unless holdTransfers is set, the fake download has ended by the time this returns, so the
    // 500 ms count from the moment of the call.
    void request(const QString &name) { handoff.printRequested("http://print.test/" + name, name); }

    // The order of these members matters: handoff is built last from the fakes and the folder's
    // path, and is destroyed first, while they still exist. The folder is removed last, with
    // whatever a test left in it.
    QTemporaryDir m_dir{workFolderTemplate()};
    FakeScheduler scheduler;
    FakeDownloader downloader;
    FakeProcessStarter starter{&scheduler};
    FakeMessageBox messageBox;
    FixedClock clock;
    FakeQuitGate quitGate{scheduler};
    PrintHandoff handoff{scheduler, quitGate, downloader, starter, messageBox, clock, folder()};
};
} // namespace

TEST_F(PrintHandoffTest, OneRequestOpensTheDocumentThenDeletesItTenSecondsLater)
{
    request("doc-42.pdf");
    ASSERT_EQ(downloader.urls.size(), 1u);
    // The query is matched by its form, ten digits, rather than by value; the anchors also rule
    // out anything before or after it.
    EXPECT_TRUE(QRegularExpression(R"(^http://print\.test/doc-42\.pdf\?rand=\d{10}$)")
                    .match(downloader.urls[0])
                    .hasMatch())
        << downloader.urls[0].toStdString();

    // Both sides of the limit are checked: nothing at 499, the start at 500.
    scheduler.advance(499);
    EXPECT_TRUE(starter.starts.empty());
    scheduler.advance(1);
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(500, "doc-42.pdf")}));

    // 500 + 9999 = 10499 still has the file and 10500 has not: the ten seconds count from the
    // viewer's start, not from the request.
    scheduler.advance(9999);
    EXPECT_TRUE(exists("doc-42.pdf"));
    scheduler.advance(1);
    EXPECT_FALSE(exists("doc-42.pdf"));

    // Idle again: both timers stopped, the viewer started once.
    scheduler.advance(60000);
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(scheduler.runningTimers(), 0u);
    EXPECT_TRUE(messageBox.messages.empty());
}

TEST_F(PrintHandoffTest, AQuitRequestWaitingWhenTheViewerIsDueStartsNoViewer)
{
    // 400 lies between the request at 0 and the tick at 500, so the quit is already waiting when
    // the hand-off looks for it.
    quitGate.quitSentAt = 400;
    request("doc-42.pdf");
    scheduler.advance(60000);
    // One look in 60 seconds: after the quit was found, the hand-off is not tried again.
    EXPECT_EQ(quitGate.asked, 1);
    EXPECT_TRUE(starter.starts.empty());
}

TEST_F(PrintHandoffTest, APrintRequestHandledWhileLookingForAQuitRequestGetsItsOwnHandOff)
{
    // The events handled in the look bring a newer print request, whose document arrives at once.
    bool first = true;
    // The flag limits this to the first look. The newer document causes a look of its own, and a
    // request from there too would put the hand-off off again.
    quitGate.whileLooking = [&] {
        if (first) {
            first = false;
            request("newer.pdf");
        }
    };
    request("doc-42.pdf");
    // The first look comes at 500 and brings newer.pdf in. Its start belongs to the following
    // tick, at 1000, so at 999 there must be none, and doc-42.pdf gets none at all.
    scheduler.advance(999);
    EXPECT_TRUE(starter.starts.empty()) << "a viewer started inside the older document's tick";
    scheduler.advance(1);
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(1000, "newer.pdf")}));
    scheduler.advance(60000);
    EXPECT_EQ(starter.starts.size(), 1u);
}

TEST_F(PrintHandoffTest, UnsuccessfulDownloadStillOpensTheViewerWithNoOlderFileUnderTheName)
{
    // The fake writes nothing for this outcome, so if the file is gone after the request,
    // PrintHandoff removed it.
    ASSERT_TRUE(writeFile(pathOf("missing.pdf"), "an older document of the same name"));
    downloader.outcome = DocumentDownloader::Outcome::Unsuccessful;
    request("missing.pdf");
    EXPECT_FALSE(exists("missing.pdf")) << "the older document would be shown as if it were this one";
    scheduler.advance(500);
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(500, "missing.pdf")}));
    // The hand-off timer has stopped after its tick at 500; the one still running is the
    // deletion's.
    EXPECT_EQ(scheduler.runningTimers(), 1u) << "the deletion is due all the same";
    EXPECT_TRUE(messageBox.messages.empty());
}

TEST_F(PrintHandoffTest, NewerRequestWhileADocumentIsArrivingCancelsItsTransfer)
{
    downloader.holdTransfers = true;
    request("first.pdf");
    // Four times the hand-off delay, to show that the delay does not begin while the transfer is
    // open.
    scheduler.advance(2000);
    EXPECT_TRUE(starter.starts.empty()) << "no viewer while the document is still arriving";
    request("second.pdf");
    EXPECT_EQ(downloader.cancels, 1);
    // Fatal if it fails, because finishOldest() below must end second.pdf's transfer and no other.
    ASSERT_EQ(downloader.pending.size(), 1u);
    scheduler.advance(1000);
    downloader.finishOldest(); // at 3000
    // The delay counts from the end of the transfer at 3000, not from the request at 2000, hence
    // 3500.
    scheduler.advance(500);
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(3500, "second.pdf")}));
    EXPECT_FALSE(exists("first.pdf"));
}

TEST_F(PrintHandoffTest, ClosingWhileADocumentIsArrivingStartsNoViewer)
{
    downloader.holdTransfers = true;
    request("doc-42.pdf");
    handoff.onWindowClosing();
    EXPECT_EQ(downloader.cancels, 1);
    // Far beyond the 500 ms delay, so a hand-off that was merely late would show up as well.
    scheduler.advance(30000);
    EXPECT_TRUE(starter.starts.empty());
}

TEST_F(PrintHandoffTest, SecondRequestBeforeTheHandOffTakesOverAndLeavesTheFirstFile)
{
    request("first.pdf");
    scheduler.advance(300);
    request("second.pdf");
    scheduler.advance(30000);
    // At 500, not 800: the timer started by the first request keeps its schedule and serves
    // whichever document is the newest at its tick.
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(500, "second.pdf")}));
    // first.pdf was never handed to a viewer, so no deletion covers it; second.pdf goes at 10500.
    EXPECT_TRUE(exists("first.pdf"));
    EXPECT_FALSE(exists("second.pdf"));
}

TEST_F(PrintHandoffTest, HandOffWhileTheDeleteTimerRunsKeepsItsSchedule)
{
    request("first.pdf");
    scheduler.advance(5000);
    // The hand-off timer stopped after its tick at 500, so this request starts it afresh for 5500,
    // while the deletion timer from 500 runs on.
    request("second.pdf");
    scheduler.advance(5499); // to 10499
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(500, "first.pdf"), viewerAt(5500, "second.pdf")}));
    EXPECT_TRUE(exists("second.pdf"));
    scheduler.advance(1); // 10500: 10 s after the first hand-off, 5 s after the second
    EXPECT_FALSE(exists("second.pdf"));
    // The deletion acts on the newest document handed off, so first.pdf stays once second.pdf has
    // taken its place.
    EXPECT_TRUE(exists("first.pdf"));
    scheduler.advance(30000);
    EXPECT_TRUE(exists("first.pdf"));
    EXPECT_EQ(scheduler.runningTimers(), 0u);
}

TEST_F(PrintHandoffTest, RequestForANameStillInTheFolderDownloadsOverIt)
{
    QFile old(pathOf("doc-42.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older document");
    old.close();
    request("doc-42.pdf");
    QFile now(pathOf("doc-42.pdf"));
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    // The fake writes its URL as the content, so this beginning shows that the older text is gone.
    EXPECT_TRUE(now.readAll().startsWith("http://print.test/doc-42.pdf?rand="));
}

TEST_F(PrintHandoffTest, ErrorInTheStepShowsTheMessageAndTheTimerIdlesUntilTheNextRequest)
{
    downloader.outcome = DocumentDownloader::Outcome::LocalError;
    // Starts at 1 so that the check for 0 also fails if the message box was never shown.
    size_t timersWhileShown = 1;
    messageBox.whileShown = [&] { timersWhileShown = scheduler.runningTimers(); };
    request("doc-42.pdf");
    EXPECT_EQ(messageBox.messages, (std::vector<QString>{"Error download file"}));
    EXPECT_EQ(timersWhileShown, 0u) << "no hand-off may come due under the message";

    // The hand-off timer is enabled after every step; its ticks (at 500, 1000, 1500, ...) find nothing ready.
    scheduler.advance(1200);
    // Ticks at 500 and 1000 have passed by now without a document to hand over.
    EXPECT_TRUE(starter.starts.empty());
    EXPECT_EQ(scheduler.runningTimers(), 1u);

    downloader.outcome = DocumentDownloader::Outcome::Downloaded;
    request("doc-43.pdf"); // at 1200; the running timer's next tick is at 1500
    scheduler.advance(2000);
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(1500, "doc-43.pdf")}));
    EXPECT_EQ(messageBox.messages.size(), 1u);
}

TEST_F(PrintHandoffTest, TickDueDuringATransferWaitsUntilTheStepHasReturned)
{
    request("first.pdf"); // hand-off tick due at 500
    scheduler.advance(200);
    // The next transfer lets the loop run for 600 ms; the tick at 500 must not open a half-written file.
    downloader.whileTransferring = [&] { scheduler.advance(600); };
    request("second.pdf");
    downloader.whileTransferring = nullptr;
    EXPECT_TRUE(starter.starts.empty());
    // The 600 ms passed inside request(): 200 + 600 = 800, so the tick at 500 came due during the
    // transfer and opened nothing.
    EXPECT_EQ(scheduler.now(), 800);
    scheduler.advance(200); // 1000: the timer's schedule was kept
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(1000, "second.pdf")}));
}

TEST_F(PrintHandoffTest, DeleteDueDuringATransferDoesNotRemoveTheFileBeingWritten)
{
    request("doc-42.pdf"); // hand-off at 500, delete due at 10500
    scheduler.advance(10000);
    bool presentAfterWait = false;
    downloader.whileTransferring = [&] {
        // 10000 + 1000 = 11000, so the deletion tick at 10500 falls inside the transfer.
        scheduler.advance(1000); // past 10500
        // Looked up before the fake writes its file, so it is the earlier copy that must have
        // outlived the tick; a check after the request alone would see the new copy.
        presentAfterWait = exists("doc-42.pdf");
    };
    request("doc-42.pdf"); // the same name again, written over the one on screen
    downloader.whileTransferring = nullptr;
    EXPECT_TRUE(presentAfterWait);
    EXPECT_TRUE(exists("doc-42.pdf"));
    // Hand-off at 11500; the delete timer keeps its schedule and acts at its next tick, 20500.
    scheduler.advance(9499);
    // Now at 11000 + 9499 = 20499, one millisecond before the deletion tick; the second start is
    // the one at 11500.
    EXPECT_EQ(starter.starts.size(), 2u);
    EXPECT_TRUE(exists("doc-42.pdf"));
    scheduler.advance(1);
    EXPECT_FALSE(exists("doc-42.pdf"));
}

TEST_F(PrintHandoffTest, DeleteDueWhileTheErrorMessageIsShownWaitsUntilItIsClosed)
{
    request("doc-42.pdf"); // hand-off at 500, delete due at 10500
    scheduler.advance(10000);
    downloader.outcome = DocumentDownloader::Outcome::LocalError;
    // The box stays open from 10000 to 13000, across the deletion tick at 10500.
    messageBox.whileShown = [&] { scheduler.advance(3000); };
    handoff.printRequested("http://print.test/doc-42.pdf", "doc-42.pdf");
    // The error step kept the earlier file (the downloader left it alone) through its message box.
    EXPECT_TRUE(exists("doc-42.pdf"));
    // To 23000, past the deletion timer's next tick at 20500.
    scheduler.advance(10000);
    EXPECT_FALSE(exists("doc-42.pdf"));
    EXPECT_EQ(starter.starts.size(), 1u);
}

TEST_F(PrintHandoffTest, FailedRequestOfAnotherNameDoesNotKeepTheHandedOffDocumentFromDeletion)
{
    request("first.pdf"); // hand-off at 500, delete due at 10500
    scheduler.advance(5000);
    downloader.outcome = DocumentDownloader::Outcome::LocalError;
    request("second.pdf"); // cannot be written: the box, and no hand-off of it
    EXPECT_EQ(messageBox.messages, (std::vector<QString>{"Error download file"}));

    // 5000 + 5499 = 10499. The failed second.pdf must not replace first.pdf as the document to
    // delete, or the tick at 10500 would miss it.
    scheduler.advance(5499);
    EXPECT_TRUE(exists("first.pdf"));
    scheduler.advance(1); // 10500
    EXPECT_FALSE(exists("first.pdf")) << "the document on screen was left in the program folder";
    scheduler.advance(30000);
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(500, "first.pdf")}));
}

// A page printed to PDF by the launcher itself: no transfer, the same viewer start and deletion.
TEST_F(PrintHandoffTest, AWrittenDocumentGoesToTheViewerAfterTheQuitCheckAndIsDeletedTenSecondsLater)
{
    ASSERT_TRUE(writeFile(pathOf("page-print.pdf"), "%PDF-1.4"));
    // Takes the full path of a finished file, where printRequested() takes a URL and a name; the
    // 500 ms start here.
    handoff.documentWritten(pathOf("page-print.pdf"));
    EXPECT_TRUE(downloader.urls.empty());
    scheduler.advance(499);
    EXPECT_TRUE(starter.starts.empty());
    scheduler.advance(1);
    EXPECT_EQ(quitGate.asked, 1);
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(500, "page-print.pdf")}));
    scheduler.advance(9999);
    EXPECT_TRUE(exists("page-print.pdf"));
    scheduler.advance(1);
    EXPECT_FALSE(exists("page-print.pdf"));
    scheduler.advance(60000);
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(scheduler.runningTimers(), 0u);
}

TEST_F(PrintHandoffTest, AWrittenDocumentTakesOverFromADocumentStillArriving)
{
    downloader.holdTransfers = true;
    request("doc-42.pdf");
    ASSERT_TRUE(writeFile(pathOf("page-print.pdf"), "%PDF-1.4"));
    handoff.documentWritten(pathOf("page-print.pdf"));
    EXPECT_EQ(downloader.cancels, 1);
    scheduler.advance(30000);
    // The held transfer had not started the hand-off delay, so it begins with documentWritten() at
    // 0 and ends at 500.
    EXPECT_EQ(starter.starts, (std::vector<FakeProcessStarter::Start>{viewerAt(500, "page-print.pdf")}));
}

TEST_F(PrintHandoffTest, ADocumentWrittenAfterTheWindowBeganClosingIsRemovedNotShown)
{
    handoff.onWindowClosing();
    ASSERT_TRUE(writeFile(pathOf("page-print.pdf"), "%PDF-1.4"));
    handoff.documentWritten(pathOf("page-print.pdf"));
    // Long enough for both the hand-off and the deletion, so the test asks that the file is gone
    // by then, not at which moment.
    scheduler.advance(30000);
    EXPECT_TRUE(starter.starts.empty());
    EXPECT_FALSE(exists("page-print.pdf")) << "left behind in the program folder";
}
