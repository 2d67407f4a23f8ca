#include "FakeScheduler.h"
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "download/PackageDownload.h"
#include "download/PartialRecord.h"
#include "TestFiles.h"
#include "TestRelease.h"
#include "TestServer.h"
#include "download/UpdaterClientOptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdlib>

namespace {
const TestRelease &release()
{
    static const TestRelease r = TestRelease::make(2 * 1024 * 1024 + 5, 7);
    return r;
}

TestServer packageServer()
{
    return TestServer(QJsonObject{
        {"routes", QJsonObject{{"/update.zip", QJsonObject{{"body_file", release().packageFile}}},
                               {"/tampered.zip", QJsonObject{{"body_file", release().tamperedFile}}},
                               {"/missing.zip", QJsonObject{{"status", 404}, {"body", "no such package"}}},
                               {"/moved.zip", QJsonObject{{"redirect", "/update.zip"}}}}}});
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

TEST(PackageDownload, AVerifiedPackageReplacesTheOldOne)
{
    const TestRelease &r = release();
    ASSERT_FALSE(r.publicKey.isEmpty());
    TestServer server = packageServer();
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshWorkFolder("package-good");
    ASSERT_TRUE(writeFile(folder + "/update.zip", "old package"));

    HttpClient client(updaterClientOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, r.publicKey);
    EXPECT_TRUE(download.fetchHere(server.url("/update.zip"), r.signature, "1.1", folder + "/update.zip"))
        << download.lastError().toStdString();
    EXPECT_EQ(readFile(folder + "/update.zip"), r.package);
    EXPECT_EQ(filesIn(folder), QStringList{"update.zip"}); // no temporary file left behind
}

enum class Signature { Good, None, NotBase64 };

struct FailureCase
{
    const char *name;
    const char *path;      // on the package server; empty: the URL itself is empty
    Signature signature;   // from the manifest
    bool trustKey;         // else no key is configured
    bool oldPackage;       // an update.zip from before is in the folder
    const char *target = "update.zip"; // in the folder
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class PackageFailures : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(PackageFailures, LeaveTheOldPackageAsItWas)
{
    const FailureCase &c = GetParam();
    const TestRelease &r = release();
    TestServer server = packageServer();
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshWorkFolder("package-failure");
    if (c.oldPackage)
        ASSERT_TRUE(writeFile(folder + "/update.zip", "old package"));

    HttpClient client(updaterClientOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, c.trustKey ? r.publicKey : QByteArray());
    const QString url = *c.path ? server.url(c.path) : QString();
    QString signature;
    if (c.signature != Signature::None)
        signature = r.signature;
    if (c.signature == Signature::NotBase64)
        signature[10] = QLatin1Char('*');
    EXPECT_FALSE(download.fetchHere(url, signature, "1.1", folder + "/" + c.target));
    EXPECT_FALSE(download.lastError().isEmpty());
    if (c.oldPackage) {
        EXPECT_EQ(readFile(folder + "/update.zip"), QByteArray("old package"));
        EXPECT_EQ(filesIn(folder), QStringList{"update.zip"});
    } else {
        EXPECT_TRUE(filesIn(folder).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, PackageFailures,
    ::testing::Values(FailureCase{"404 answer", "/missing.zip", Signature::Good, true, true},
                      FailureCase{"redirect to the good package", "/moved.zip", Signature::Good, true, true},
                      FailureCase{"tampered package", "/tampered.zip", Signature::Good, true, true},
                      FailureCase{"tampered package, no old one", "/tampered.zip", Signature::Good, true, false},
                      FailureCase{"no signature in the manifest", "/update.zip", Signature::None, true, true},
                      FailureCase{"signature not base64", "/update.zip", Signature::NotBase64, true, true},
                      FailureCase{"no trusted key", "/update.zip", Signature::Good, false, true},
                      FailureCase{"empty URL", "", Signature::Good, true, true},
                      FailureCase{"folder of the target missing", "/update.zip", Signature::Good, true, false,
                                  "gone/update.zip"}),
    NamedRows());

// --- Continuing a cut download ------------------------------------------------------------------------

namespace {
constexpr int cutAt = 700000; // bytes of the first answer that arrive before the connection drops

// Another package of the same size that an earlier transfer may have left a part of.
QString previousPackageFile()
{
    static const QString file = [] {
        QByteArray bytes(release().package.size(), Qt::Uninitialized);
        QRandomGenerator random(99);
        for (char &b : bytes)
            b = char(random.bounded(256));
        const QString path = freshWorkFolder("previous-package") + "/previous.zip";
        writeFile(path, bytes);
        return path;
    }();
    return file;
}

enum class Body { Package, Previous };

// One answer of the package server: body, header fields, whether it serves ranges, and where the
// connection drops (-1: never).
struct Answer
{
    Body body;
    QJsonObject headers;
    bool ranges;
    int cutAfter = -1;
    bool ignoresIfRange = false;

    QJsonObject route() const
    {
        QJsonObject route{{"body_file", body == Body::Package ? release().packageFile : previousPackageFile()},
                          {"headers", headers},
                          {"ranges", ranges},
                          {"ignore_if_range", ignoresIfRange}};
        if (cutAfter >= 0)
            route["cut_after"] = cutAfter;
        return route;
    }
};

const QJsonObject etagV1{{"ETag", "\"v1\""}};
const QJsonObject dated{{"Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT"}};

// The Range header of each request to path, empty where there was none.
QStringList rangesAskedFor(const TestServer &server, const QString &path)
{
    QStringList ranges;
    for (const QJsonObject &request : server.requests()) {
        if (request["path"].toString() == path)
            ranges << request["headers"].toObject()["range"].toString();
    }
    return ranges;
}

struct ResumeCase
{
    const char *name;
    Answer firstAnswer;       // cut short
    Answer laterAnswer;
    bool keptAfterCut;        // the first answer can be continued: its part and record stay
    QStringList ranges;       // the Range header of each request, in order
    QString lastIfRange = {}; // the If-Range of the last request that carried a range
};

void PrintTo(const ResumeCase &c, std::ostream *os)
{
    *os << c.name;
}

class PackageResume : public ::testing::TestWithParam<ResumeCase>
{
};

// A transfer cut short leaves its part and a record; the next download of the same address continues
// it where the server still serves the same file, and starts over where it does not. Either way the
// package that ends up in update.zip is the signed one, and nothing else is left.
TEST_P(PackageResume, ACutTransferIsContinuedOnlyWhereTheFileIsTheSame)
{
    const ResumeCase &c = GetParam();
    const TestRelease &r = release();
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/update.zip", QJsonObject{{"sequence", QJsonArray{
                                                                                             c.firstAnswer.route(), c.laterAnswer.route()}}}}}}});
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshWorkFolder("package-resume");
    const QString target = folder + "/update.zip";
    HttpClient client(updaterClientOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, r.publicKey);

    EXPECT_FALSE(download.fetchHere(server.url("/update.zip"), r.signature, "1.1", target));
    EXPECT_FALSE(QFile::exists(target));
    if (c.keptAfterCut) {
        EXPECT_EQ(QFileInfo(PackageDownload::partialPath(target)).size(), cutAt);
        EXPECT_TRUE(QFile::exists(PackageDownload::recordPath(target)));
    } else {
        EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(' ').toStdString();
    }

    EXPECT_TRUE(download.fetchHere(server.url("/update.zip"), r.signature, "1.1", target))
        << download.lastError().toStdString();
    EXPECT_TRUE(readFile(target) == r.package);
    EXPECT_EQ(filesIn(folder), QStringList{"update.zip"});
    EXPECT_EQ(rangesAskedFor(server, "/update.zip"), c.ranges);
    if (!c.lastIfRange.isEmpty()) {
        QString ifRange;
        for (const QJsonObject &request : server.requests()) {
            const QJsonObject headers = request["headers"].toObject();
            if (headers.contains("range"))
                ifRange = headers["if-range"].toString();
        }
        EXPECT_EQ(ifRange, c.lastIfRange);
    }
}

const QString continued = QStringLiteral("bytes=%1-").arg(cutAt);

INSTANTIATE_TEST_SUITE_P(
    Downloads, PackageResume,
    ::testing::Values(
        ResumeCase{"same ETag: continued", {Body::Package, etagV1, true, cutAt}, {Body::Package, etagV1, true}, true,
                   {"", continued}, "\"v1\""},
        ResumeCase{"same date: continued", {Body::Package, dated, true, cutAt}, {Body::Package, dated, true}, true,
                   {"", continued}, "Tue, 15 Dec 2026 10:00:00 GMT"},
        ResumeCase{"server without ranges: whole package again", {Body::Package, etagV1, false, cutAt},
                   {Body::Package, etagV1, false}, true, {"", continued}},
        ResumeCase{"package changed: whole package again", {Body::Previous, etagV1, true, cutAt},
                   {Body::Package, QJsonObject{{"ETag", "\"v2\""}}, true}, true, {"", continued}},
        ResumeCase{"package changed, server ignores If-Range: asked again whole", {Body::Previous, etagV1, true, cutAt},
                   {Body::Package, QJsonObject{{"ETag", "\"v2\""}}, true, -1, true}, true, {"", continued, ""}},
        ResumeCase{"no validator: nothing kept", {Body::Package, {}, true, cutAt}, {Body::Package, {}, true}, false,
                   {"", ""}},
        ResumeCase{"weak ETag only: nothing kept", {Body::Package, QJsonObject{{"ETag", "W/\"v1\""}}, true, cutAt},
                   {Body::Package, QJsonObject{{"ETag", "W/\"v1\""}}, true}, false, {"", ""}}),
    NamedRows());

enum class Kept { PartOnly, DamagedRecord, OtherAddress, LongerThanRecorded, LongerThanThePackage };

struct KeptCase
{
    const char *name;
    Kept kept;
    bool askedForARange; // first, before the package is asked for whole
};

void PrintTo(const KeptCase &c, std::ostream *os)
{
    *os << c.name;
}

class PackageKeptFiles : public ::testing::TestWithParam<KeptCase>
{
};

// What an earlier download left that cannot be continued is removed, and the package asked for whole.
TEST_P(PackageKeptFiles, ThatDoNotFitAreRemovedAndTheDownloadStartsOver)
{
    const KeptCase &c = GetParam();
    const TestRelease &r = release();
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/update.zip", Answer{Body::Package, etagV1, true}.route()}}}});
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshWorkFolder("package-kept");
    const QString target = folder + "/update.zip";
    const QByteArray url = server.url("/update.zip").toUtf8();
    const qint64 size = r.package.size();
    PartialRecord record;
    record.url = url;
    record.totalBytes = size;
    record.validator = "\"v1\"";
    QByteArray part = readFile(previousPackageFile()).left(cutAt);
    switch (c.kept) {
    case Kept::PartOnly:
        break;
    case Kept::DamagedRecord:
        ASSERT_TRUE(writeFile(PackageDownload::recordPath(target), record.toText().left(40)));
        break;
    case Kept::OtherAddress:
        record.url = server.url("/older/update.zip").toUtf8();
        ASSERT_TRUE(writeFile(PackageDownload::recordPath(target), record.toText()));
        break;
    case Kept::LongerThanRecorded:
        part = readFile(previousPackageFile()) + "more";
        ASSERT_TRUE(writeFile(PackageDownload::recordPath(target), record.toText()));
        break;
    case Kept::LongerThanThePackage:
        // The record claims a larger package than the server has: the server finds the range past its end.
        record.totalBytes = size + 1000;
        part = readFile(previousPackageFile()) + "more";
        ASSERT_TRUE(writeFile(PackageDownload::recordPath(target), record.toText()));
        break;
    }
    ASSERT_TRUE(writeFile(PackageDownload::partialPath(target), part));

    HttpClient client(updaterClientOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, r.publicKey);
    EXPECT_TRUE(download.fetchHere(QString::fromUtf8(url), r.signature, "1.1", target)) << download.lastError().toStdString();
    EXPECT_TRUE(readFile(target) == r.package);
    EXPECT_EQ(filesIn(folder), QStringList{"update.zip"});
    const QStringList ranges = c.askedForARange ? QStringList{QStringLiteral("bytes=%1-").arg(part.size()), ""}
                                                : QStringList{""};
    EXPECT_EQ(rangesAskedFor(server, "/update.zip"), ranges);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, PackageKeptFiles,
    ::testing::Values(KeptCase{"part without a record", Kept::PartOnly, false},
                      KeptCase{"damaged record", Kept::DamagedRecord, false},
                      KeptCase{"part of another address", Kept::OtherAddress, false},
                      KeptCase{"part longer than its record says", Kept::LongerThanRecorded, false},
                      KeptCase{"part longer than the package on the server", Kept::LongerThanThePackage, true}),
    NamedRows());

// A kept part that does not match the signed package is not trusted because the server vouched for
// it: the whole package is checked, the kept bytes included, and a mismatch removes them.
TEST(PackageDownload, AKeptPartThatWasChangedFailsVerificationAndIsRemoved)
{
    const TestRelease &r = release();
    TestServer server(QJsonObject{{"routes", QJsonObject{{"/update.zip", Answer{Body::Package, etagV1, true}.route()}}}});
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshWorkFolder("package-kept-changed");
    const QString target = folder + "/update.zip";
    ASSERT_TRUE(writeFile(target, "old package"));
    PartialRecord record;
    record.url = server.url("/update.zip").toUtf8();
    record.totalBytes = r.package.size();
    record.validator = "\"v1\"";
    QByteArray part = r.package.left(cutAt);
    part[1000] = char(part[1000] ^ 0x01);
    ASSERT_TRUE(writeFile(PackageDownload::partialPath(target), part));
    ASSERT_TRUE(writeFile(PackageDownload::recordPath(target), record.toText()));

    HttpClient client(updaterClientOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, r.publicKey);
    EXPECT_FALSE(download.fetchHere(server.url("/update.zip"), r.signature, "1.1", target));
    EXPECT_EQ(rangesAskedFor(server, "/update.zip"), QStringList{QStringLiteral("bytes=%1-").arg(cutAt)});
    EXPECT_EQ(readFile(target), QByteArray("old package"));
    EXPECT_EQ(filesIn(folder), QStringList{"update.zip"});

    // The next try starts over and succeeds.
    EXPECT_TRUE(download.fetchHere(server.url("/update.zip"), r.signature, "1.1", target)) << download.lastError().toStdString();
    EXPECT_TRUE(readFile(target) == r.package);
    EXPECT_EQ(rangesAskedFor(server, "/update.zip").last(), QString());
}
} // namespace
