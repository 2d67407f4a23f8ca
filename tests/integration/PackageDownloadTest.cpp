#include "TestFiles.h"
#include "HttpClient.h"
#include "PackageDownload.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cstdlib>

namespace {
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString freshDir(const QString &name)
{
    const QString dir =
        QStringLiteral(ZAV_TEST_WORK_DIR "/%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// A package, a tampered copy, our key and the package's signature, made with the real minisign tool.
struct Release
{
    QString dir;
    QString packageFile;
    QString tamperedFile;
    QByteArray package;
    QByteArray publicKey;
    QString signature; // as the manifest carries it: base64 of the whole .minisig file
};

const Release &release()
{
    static const Release r = [] {
        Release r;
        r.dir = freshDir("package-release");
        r.package.resize(2 * 1024 * 1024 + 5);
        QRandomGenerator gen(7);
        for (char &c : r.package)
            c = char(gen.bounded(256));
        r.packageFile = r.dir + "/update.zip";
        r.tamperedFile = r.dir + "/tampered.zip";
        writeFile(r.packageFile, r.package);
        QByteArray tampered = r.package;
        tampered[1000] = char(tampered[1000] ^ 0x20);
        writeFile(r.tamperedFile, tampered);
        const QString quiet = " >/dev/null 2>&1";
        std::system(qPrintable("minisign -G -W -p " + r.dir + "/key.pub -s " + r.dir + "/key.sec" + quiet));
        std::system(qPrintable("minisign -S -s " + r.dir + "/key.sec -m " + r.packageFile + quiet));
        r.publicKey = readFile(r.dir + "/key.pub").split('\n').value(1);
        r.signature = QString::fromLatin1(readFile(r.packageFile + ".minisig").toBase64());
        return r;
    }();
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
    const Release &r = release();
    ASSERT_FALSE(r.publicKey.isEmpty());
    TestServer server = packageServer();
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshDir("package-good");
    ASSERT_TRUE(writeFile(folder + "/update.zip", "old package"));

    HttpClient client(updaterOptions());
    PackageDownload download(client, r.publicKey);
    EXPECT_TRUE(download.fetch(server.url("/update.zip"), r.signature, folder + "/update.zip"))
        << download.lastError().toStdString();
    EXPECT_EQ(readFile(folder + "/update.zip"), r.package);
    EXPECT_EQ(filesIn(folder), QStringList{"update.zip"}); // no temporary file left behind
}

struct FailureCase
{
    const char *name;
    const char *path;      // on the package server; empty: the URL itself is empty
    bool goodSignature;    // else the manifest has none
    bool trustKey;         // else no key is configured
    bool oldPackage;       // an update.zip from before is in the folder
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
    const Release &r = release();
    TestServer server = packageServer();
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshDir("package-failure");
    if (c.oldPackage)
        ASSERT_TRUE(writeFile(folder + "/update.zip", "old package"));

    HttpClient client(updaterOptions());
    PackageDownload download(client, c.trustKey ? r.publicKey : QByteArray());
    const QString url = *c.path ? server.url(c.path) : QString();
    EXPECT_FALSE(download.fetch(url, c.goodSignature ? r.signature : QString(), folder + "/update.zip"));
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
    ::testing::Values(FailureCase{"404 answer", "/missing.zip", true, true, true},
                      FailureCase{"redirect to the good package", "/moved.zip", true, true, true},
                      FailureCase{"tampered package", "/tampered.zip", true, true, true},
                      FailureCase{"tampered package, no old one", "/tampered.zip", true, true, false},
                      FailureCase{"no signature in the manifest", "/update.zip", false, true, true},
                      FailureCase{"no trusted key", "/update.zip", true, false, true},
                      FailureCase{"empty URL", "", true, true, true}));

TEST(PackageDownload, SignatureThatIsNotBase64FailsVerification)
{
    const Release &r = release();
    TestServer server = packageServer();
    ASSERT_TRUE(server.isRunning());
    const QString folder = freshDir("package-badbase64");
    HttpClient client(updaterOptions());
    PackageDownload download(client, r.publicKey);
    QString signature = r.signature;
    signature[10] = QLatin1Char('*');
    EXPECT_FALSE(download.fetch(server.url("/update.zip"), signature, folder + "/update.zip"));
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST(PackageDownload, AFolderThatCannotBeWrittenFails)
{
    const Release &r = release();
    TestServer server = packageServer();
    ASSERT_TRUE(server.isRunning());
    HttpClient client(updaterOptions());
    PackageDownload download(client, r.publicKey);
    EXPECT_FALSE(download.fetch(server.url("/update.zip"), r.signature,
                                freshDir("package-nofolder") + "/gone/update.zip"));
}
