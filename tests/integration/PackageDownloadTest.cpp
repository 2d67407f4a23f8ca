#include "FakeScheduler.h"
#include "HttpClient.h"
#include "NamedRows.h"
#include "PackageDownload.h"
#include "TestFiles.h"
#include "TestRelease.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdlib>

namespace {
const TestRelease &release()
{
    static const TestRelease r = TestRelease::make(2 * 1024 * 1024 + 5, 7);
    return r;
}

HttpClientOptions updaterOptions()
{
    HttpClientOptions options;
    options.redirects = HttpClientOptions::Redirects::Refuse;
    options.statusCheck = HttpClientOptions::StatusCheck::Require2xx;
    return options;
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

    HttpClient client(updaterOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, r.publicKey);
    EXPECT_TRUE(download.fetchHere(server.url("/update.zip"), r.signature, folder + "/update.zip"))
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

    HttpClient client(updaterOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, c.trustKey ? r.publicKey : QByteArray());
    const QString url = *c.path ? server.url(c.path) : QString();
    QString signature;
    if (c.signature != Signature::None)
        signature = r.signature;
    if (c.signature == Signature::NotBase64)
        signature[10] = QLatin1Char('*');
    EXPECT_FALSE(download.fetchHere(url, signature, folder + "/" + c.target));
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
