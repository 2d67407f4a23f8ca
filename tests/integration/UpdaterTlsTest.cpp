// The updater's two requests, made as the updater makes them (redirects refused, 2xx required),
// against servers whose TLS must be refused before any request is sent.
#include "FakeScheduler.h"
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "download/PackageDownload.h"
#include "TestFiles.h"
#include "TestRelease.h"
#include "TlsCases.h"
#include "check/UpdateCheck.h"
#include "download/UpdaterClientOptions.h"

#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const TestRelease &release()
{
    static const TestRelease r = TestRelease::make(64 * 1024, 3);
    return r;
}

class ManifestRequestTls : public TlsCaseTest
{
};

class PackageDownloadTls : public TlsCaseTest
{
};

} // namespace

TEST_P(ManifestRequestTls, OffersOnlyFromAValidCertificateOverCurrentTls)
{
    const TlsCase &c = GetParam();
    const QString manifest =
        QStringLiteral(R"({"status":"200","version":"1.1","url":"https://127.0.0.1:1/update.zip","signature":"x"})");
    TlsCaseServer server(c, QJsonObject{{"routes", QJsonObject{{"/upd.json", QJsonObject{{"body", manifest}}}}}});
    ASSERT_TRUE(server.isRunning());
    HttpClient client(updaterClientOptions());
    const HttpResponse response = client.get(server.url("/upd.json").toUtf8());
    EXPECT_EQ(response.ok, c.accepted) << response.error.toStdString();
    EXPECT_EQ(UpdateCheck::evaluate(response, QStringLiteral("1.0")).outcome,
              c.accepted ? UpdateCheck::Outcome::Offer : UpdateCheck::Outcome::End);
    EXPECT_EQ(server.requestCount(), c.accepted ? 1 : 0) << server.requestsText().toStdString();
    // Control: the same server answers a client that checks nothing, so a refusal above was ours.
    EXPECT_TRUE(server.answersAClientThatChecksNothing("/upd.json"));
}

TEST_P(PackageDownloadTls, FetchesOnlyFromAValidCertificateOverCurrentTls)
{
    const TlsCase &c = GetParam();
    const TestRelease &r = release();
    ASSERT_FALSE(r.publicKey.isEmpty());
    TlsCaseServer server(c, QJsonObject{{"routes", QJsonObject{{"/update.zip", QJsonObject{{"body_file", r.packageFile}}}}}});
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshWorkFolder("package-tls");
    ASSERT_TRUE(writeFile(folder + "/update.zip", "old package"));

    HttpClient client(updaterClientOptions());
    FakeScheduler scheduler; // the transfer runs on this thread here
    PackageDownload download(scheduler, client, r.publicKey);
    EXPECT_EQ(download.fetchHere(server.url("/update.zip"), r.signature, "1.1", folder + "/update.zip"), c.accepted)
        << download.lastError().toStdString();
    EXPECT_EQ(readFile(folder + "/update.zip"), c.accepted ? r.package : QByteArray("old package"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"update.zip"});
    EXPECT_EQ(server.requestCount(), c.accepted ? 1 : 0) << server.requestsText().toStdString();
    // Control: the same server answers a client that checks nothing, so a refusal above was ours.
    EXPECT_TRUE(server.answersAClientThatChecksNothing("/update.zip"));
}

INSTANTIATE_TEST_SUITE_P(Servers, ManifestRequestTls, ::testing::ValuesIn(tlsCases()), NamedRows());
INSTANTIATE_TEST_SUITE_P(Servers, PackageDownloadTls, ::testing::ValuesIn(tlsCases()), NamedRows());
