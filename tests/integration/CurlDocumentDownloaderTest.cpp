/*
 * Runs CurlDocumentDownloader against local servers and checks both the outcome it reports and the
 * files left in the target folder. Many tests call the static download() on the test's own thread
 * with a fresh client, while two start the downloader's worker and need a scheduler and an
 * application. An earlier document is often put under the target name first, to show that success
 * replaces it and failure leaves it whole. The last test repeats this over a table of TLS servers.
 */
#include "print/CurlDocumentDownloader.h"
#include "FakeMessageBox.h"
#include "FakeProcessStarter.h"
#include "FakeScheduler.h"
#include "print/LocalClock.h"
#include "print/ModalMessageBox.h"
#include "NamedRows.h"
#include "print/PrintHandoff.h"
#include "desktop/ProcessStarter.h"
#include "loop/QtScheduler.h"
#include "loop/QuitGate.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TlsCases.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Differs from every body the servers send, so comparing the content tells a kept file from a
// replaced one.
const QByteArray earlierDocument = "%PDF-1.4 an earlier complete document";

QJsonObject routes(const QJsonObject &routeTable)
{
    return QJsonObject{{"routes", routeTable}};
}

// A port on which nothing listens.
int closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port, read back below. Nothing reserves it after the
    // return, so the caller should use it soon.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // closed again when probe goes
}

QString workFolderTemplate()
{
    // QTemporaryDir creates only the last folder of its template, so the parent has to exist
    // first. It replaces the XXXXXX with characters of its own to make the name unique.
    QDir().mkpath(ZAV_TEST_WORK_DIR);
    return QStringLiteral(ZAV_TEST_WORK_DIR "/docdownload-XXXXXX");
}

class CurlDocumentDownloaderTest : public testing::Test
{
protected:
    // A ZAV_CA_BUNDLE from the surrounding environment would change which certificates are
    // accepted. It is cleared before each test, and again afterwards so that a test which sets it
    // does not affect the next.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qunsetenv("ZAV_CA_BUNDLE");
    }
    void TearDown() override { qunsetenv("ZAV_CA_BUNDLE"); }

    QString path(const QString &name) const { return m_folder.path() + "/" + name; }
    // Hidden and system entries are listed too, so a temporary file left under a dotted name would
    // show up in the comparisons.
    QStringList files() const { return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    void writeEarlier(const QString &name)
    {
        // The file is closed, and its content flushed, when it goes out of scope; the document is
        // complete on disk before the download starts.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlierDocument);
    }

    // One transfer on this thread, with a client made now (it reads ZAV_CA_BUNDLE when made).
    static DocumentDownloader::Result download(const QString &url, const QString &target)
    {
        HttpClient client(CurlDocumentDownloader::clientOptions());
        return CurlDocumentDownloader::download(client, url, target);
    }

    QTemporaryDir m_folder{workFolderTemplate()};
};

const QByteArray bigBody = QByteArray("%PDF-1.4 ") + QByteArray("0123456789abcdef").repeated(40000);
} // namespace

TEST_F(CurlDocumentDownloaderTest, BodyArrivesCompleteUnderItsNameOverHttp)
{
    // 16 bytes repeated 40000 times make 640000 bytes, so the body spans many reads and a lost or
    // doubled piece would break the comparison below.
    TestServer server(routes({{"/doc-42.pdf", QJsonObject{{"body_repeat", QJsonArray{"0123456789abcdef", 40000}}}}}));
    ASSERT_TRUE(server.isRunning());
    writeEarlier("doc-42.pdf");
    const auto result = download(server.url("/doc-42.pdf?rand=1797343736"), path("doc-42.pdf"));
    EXPECT_EQ(result.outcome, DocumentDownloader::Outcome::Downloaded) << result.detail.toStdString();
    EXPECT_EQ(readFile(path("doc-42.pdf")), QByteArray("0123456789abcdef").repeated(40000));
    // The only entry is the document itself: the earlier file was replaced and no temporary one
    // remains.
    EXPECT_EQ(files(), QStringList{"doc-42.pdf"});
    EXPECT_EQ(server.requestedPaths(), QStringList{"/doc-42.pdf?rand=1797343736"});
}

TEST_F(CurlDocumentDownloaderTest, RedirectsAreFollowed)
{
    TestServer server(routes({{"/doc-42.pdf", QJsonObject{{"redirect", "/store/doc-42.pdf"}}},
                              {"/store/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4 moved"}}}}));
    ASSERT_TRUE(server.isRunning());
    const auto result = download(server.url("/doc-42.pdf"), path("doc-42.pdf"));
    EXPECT_EQ(result.outcome, DocumentDownloader::Outcome::Downloaded) << result.detail.toStdString();
    EXPECT_EQ(readFile(path("doc-42.pdf")), "%PDF-1.4 moved");
}

TEST_F(CurlDocumentDownloaderTest, HttpsWithTheTestAuthorityIsTrustedAndWithoutItRefused)
{
    const TestCertificates certs = TestCertificates::make();
    TestServer server(routes({{"/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4 secure"}}}}),
                      {certs.serverCert, certs.serverKey});
    ASSERT_TRUE(server.isRunning());

    {
        // ZAV_CA_BUNDLE is still unset here, so the client does not know the test authority and
        // must refuse the server, leaving the earlier document alone.
        writeEarlier("doc-42.pdf");
        const auto result = download(server.url("/doc-42.pdf"), path("doc-42.pdf"));
        EXPECT_EQ(result.outcome, DocumentDownloader::Outcome::Unsuccessful);
        EXPECT_EQ(readFile(path("doc-42.pdf")), earlierDocument);
    }

    // Set before the next download() call, which makes a new client; a client made earlier would
    // not take up the change.
    qputenv("ZAV_CA_BUNDLE", certs.caFile.toLocal8Bit());
    const auto result = download(server.url("/doc-42.pdf"), path("doc-42.pdf"));
    EXPECT_EQ(result.outcome, DocumentDownloader::Outcome::Downloaded) << result.detail.toStdString();
    EXPECT_EQ(readFile(path("doc-42.pdf")), "%PDF-1.4 secure");
    EXPECT_EQ(files(), QStringList{"doc-42.pdf"});
}

// One way for a transfer to fail. The route is what the server answers with, and the name appears
// in the failure messages.
struct FailureCase
{
    const char *name;
    QJsonObject route; // for /doc-42.pdf; empty: nothing listens
};

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FailedTransfer : public CurlDocumentDownloaderTest, public testing::WithParamInterface<FailureCase>
{
};

// Each case runs twice: into an empty folder, where nothing may appear, and over an earlier
// document, which must survive byte for byte.
TEST_P(FailedTransfer, LeavesNoPartialFileAndKeepsTheEarlierOne)
{
    std::unique_ptr<TestServer> server;
    // Stands for the refused connection. A case with a route replaces it with the address of a
    // running server, held by the pointer until the test ends.
    QString url = QStringLiteral("http://127.0.0.1:%1/doc-42.pdf").arg(closedPort());
    if (!GetParam().route.isEmpty()) {
        server = std::make_unique<TestServer>(routes({{"/doc-42.pdf", GetParam().route}}));
        ASSERT_TRUE(server->isRunning());
        url = server->url("/doc-42.pdf");
    }

    const auto fresh = download(url, path("doc-42.pdf"));
    EXPECT_EQ(fresh.outcome, DocumentDownloader::Outcome::Unsuccessful)
        << GetParam().name << ": " << fresh.detail.toStdString();
    EXPECT_TRUE(files().isEmpty()) << GetParam().name << ": " << files().join(", ").toStdString();

    writeEarlier("doc-42.pdf");
    const auto over = download(url, path("doc-42.pdf"));
    EXPECT_EQ(over.outcome, DocumentDownloader::Outcome::Unsuccessful) << GetParam().name;
    EXPECT_EQ(readFile(path("doc-42.pdf")), earlierDocument) << GetParam().name;
    EXPECT_EQ(files(), QStringList{"doc-42.pdf"}) << GetParam().name;
}

// The 404 and 500 rows carry a body on purpose: an error page must not end up saved as the
// document. The last row announces 4000000 bytes and sends 262144, so only the length tells that
// the document is incomplete.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedTransfer,
    testing::Values(
        FailureCase{"not found", QJsonObject{{"status", 404}, {"body", "<html>no such document</html>"}}},
        FailureCase{"server error", QJsonObject{{"status", 500}, {"body", "oops"}}},
        FailureCase{"connection refused", QJsonObject{}},
        // 256 KiB sent of the 4 MB announced, then the connection closes.
        FailureCase{"cut mid-way",
                    QJsonObject{{"body_repeat", QJsonArray{"x", 262144}},
                                {"chunk_delay", 0.05},
                                {"headers", QJsonObject{{"Content-Length", "4000000"}, {"Connection", "close"}}}}}),
    NamedRows());

TEST_F(CurlDocumentDownloaderTest, FileThatCannotBeCreatedIsThisSidesErrorAndNothingIsRequested)
{
    TestServer server(routes({{"/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4"}}}}));
    ASSERT_TRUE(server.isRunning());
    // The target's folder does not exist, so the file cannot be created. That must be found out
    // before connecting, which the empty request list confirms.
    const auto result = download(server.url("/doc-42.pdf"), path("no-such-folder/doc-42.pdf"));
    EXPECT_EQ(result.outcome, DocumentDownloader::Outcome::LocalError);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CurlDocumentDownloaderTest, NameWithSpaceAndLettersOutsideAsciiIsSentPercentEncoded)
{
    // The name in UTF-8, byte by byte: each of the four Cyrillic letters takes two bytes (С is D0
    // A1), and the space becomes %20. The query is sent as it is, and the file on disk keeps the
    // readable name.
    const QString encoded = QStringLiteral("/%D0%A1%D1%87%D1%91%D1%82%207.pdf");
    TestServer server(routes({{encoded, QJsonObject{{"body", "%PDF-1.4 invoice"}}}}));
    ASSERT_TRUE(server.isRunning());
    const auto result = download(server.url(QStringLiteral("/Счёт 7.pdf?rand=1")), path("Счёт 7.pdf"));
    EXPECT_EQ(result.outcome, DocumentDownloader::Outcome::Downloaded) << result.detail.toStdString();
    EXPECT_EQ(server.requestedPaths(), QStringList{encoded + "?rand=1"});
    EXPECT_EQ(readFile(path("Счёт 7.pdf")), "%PDF-1.4 invoice");
}

namespace {
} // namespace

// The real downloader on its worker, with the main loop running: the document arrives, the viewer
// gets it, and the window's thread never waited.
TEST_F(CurlDocumentDownloaderTest, PrintRequestFetchesTheDocumentWithTheTimeStampQuery)
{
    TestServer server(routes({{"/print/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4 doc 42"}}}}));
    ASSERT_TRUE(server.isRunning());
    int argc = 1;
    char name[] = "test";
    // QCoreApplication keeps referring to argc and argv, so they are declared before it and
    // outlive it. The scheduler, downloader and handoff come after it and are destroyed first.
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    CurlDocumentDownloader downloader(scheduler);
    FakeProcessStarter viewer;
    FakeMessageBox messages;
    SystemLocalClock clock;
    // Reports no pending quit, so the handoff has only the print to deal with.
    struct NoQuitWaiting : QuitGate
    {
        bool takePendingQuit() override { return false; }
    } noQuit;
    PrintHandoff handoff(scheduler, noQuit, downloader, viewer, messages, clock, m_folder.path() + "/");

    handoff.printRequested(server.url("/print/doc-42.pdf"), "doc-42.pdf");
    // Events are processed inside the condition because the worker's result has to be delivered on
    // this thread; a plain wait would run out with the viewer not started.
    ASSERT_TRUE(waitUntil(15000, [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !viewer.starts.empty();
    }, 0));
    EXPECT_EQ(viewer.starts.front().arguments, QStringList{path("doc-42.pdf")});
    EXPECT_EQ(readFile(path("doc-42.pdf")), "%PDF-1.4 doc 42");
    EXPECT_TRUE(messages.messages.empty());
    const QStringList requested = server.requestedPaths();
    ASSERT_EQ(requested.size(), 1);
    // Anchored at both ends: after the document's path only rand with exactly ten digits may
    // follow.
    EXPECT_TRUE(QRegularExpression(R"(^/print/doc-42\.pdf\?rand=\d{10}$)").match(requested[0]).hasMatch())
        << requested[0].toStdString();
}

// A transfer cancelled half-way (a newer print, or the launcher closing) stops at once and leaves
// neither the document nor a temporary file behind.
TEST_F(CurlDocumentDownloaderTest, CancelledTransferStopsAtOnceAndLeavesNothing)
{
    TestServer server(routes({{"/slow.pdf", QJsonObject{{"body", QString(QByteArray("%PDF-1.4 ") + QByteArray(4 << 20, 'x'))},
                                                        {"chunk_delay", 0.3}}}}));
    ASSERT_TRUE(server.isRunning());
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    // Declared outside the block because the callback holds a reference to it; it must outlive the
    // downloader.
    bool finished = false;
    QElapsedTimer sinceCancel;
    {
        CurlDocumentDownloader downloader(scheduler);
        downloader.start(server.url("/slow.pdf"), path("slow.pdf"), [&](const DocumentDownloader::Result &) { finished = true; });
        // Cancelling before the request has reached the server would test a transfer that had not
        // begun.
        ASSERT_TRUE(waitUntil(10000, [&] { return server.requestedPaths().contains("/slow.pdf"); }));
        QThread::msleep(500); // some chunks have arrived
        downloader.cancel();
        // The measured time takes in the destructor at the end of this block, so a worker that
        // ignored the cancel would show up as a long wait.
        sinceCancel.start();
    } // the destructor waits for the worker
    const qint64 stoppedAfterMs = sinceCancel.elapsed();
    EXPECT_LT(stoppedAfterMs, 5000); // seconds, not the twenty the rest of the document would take
    // Gives a result that was already queued for this thread the chance to arrive; without this
    // the check on finished could pass merely because no event had been processed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished) << "a cancelled transfer reports nothing";
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
}

namespace {
// Derives from the shared TLS fixture, not from the one above, and so brings its own target
// folder.
class DocumentDownloadTls : public TlsCaseTest
{
protected:
    QTemporaryDir m_folder{workFolderTemplate()};
};
} // namespace

TEST_P(DocumentDownloadTls, DownloadsOnlyFromAValidCertificateOverCurrentTls)
{
    const TlsCase &c = GetParam();
    ASSERT_TRUE(m_folder.isValid());
    TlsCaseServer server(c, routes({{"/doc-42.pdf", QJsonObject{{"body", "%PDF-1.4 secure"}}}}));
    ASSERT_TRUE(server.isRunning());
    const QString target = m_folder.path() + "/doc-42.pdf";
    {
        // The block closes the file, so the earlier document is flushed to disk before the
        // download begins.
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(earlierDocument);
    }
    HttpClient client(CurlDocumentDownloader::clientOptions());
    const auto result = CurlDocumentDownloader::download(client, server.url("/doc-42.pdf"), target);
    EXPECT_EQ(result.outcome,
              c.accepted ? DocumentDownloader::Outcome::Downloaded : DocumentDownloader::Outcome::Unsuccessful)
        << result.detail.toStdString();
    EXPECT_EQ(readFile(target), c.accepted ? QByteArray("%PDF-1.4 secure") : earlierDocument);
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doc-42.pdf"});
    // A refused server must see no request at all: the handshake fails before any HTTP is sent.
    // The count is taken before the control request below, which could raise it.
    EXPECT_EQ(server.requestCount(), c.accepted ? 1 : 0) << server.requestsText().toStdString();
    // Control: the same server answers a client that checks nothing, so a refusal above was ours.
    EXPECT_TRUE(server.answersAClientThatChecksNothing("/doc-42.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Servers, DocumentDownloadTls, ::testing::ValuesIn(tlsCases()), NamedRows());
