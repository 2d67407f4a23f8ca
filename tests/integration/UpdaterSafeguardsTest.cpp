// The real updater program against a local update server: what it refuses to install and when it
// stays out of the way. Packages are signed here with the real minisign tool, with keys and trusted
// comments of each case's own.
#include "NamedRows.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <functional>
#include <memory>

namespace {
const QFile::Permissions Executable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
    QFile::ExeOther;

bool runQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A package of random bytes and three minisign keys: A and B, which the updater may trust, and C,
// which it never does.
class Signing
{
public:
    Signing() : m_dir(freshWorkFolder(QStringLiteral("safeguards-keys")))
    {
        QByteArray package(256 * 1024, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (char &c : package)
            c = char(random.bounded(256));
        writeFile(packageFile(), package);
        for (const char *key : {"A", "B", "C"})
            runQuietly("minisign", {"-G", "-W", "-p", keyFile(key, "pub"), "-s", keyFile(key, "sec")});
    }

    QString packageFile() const { return m_dir + "/update.zip"; }
    QByteArray package() const { return readFile(packageFile()); }
    // The base64 line of the key's .pub file.
    QByteArray publicKey(const QString &key) const { return readFile(keyFile(key, "pub")).split('\n').value(1); }
    // The key id as minisign prints it, from the .pub file's comment ("minisign public key <ID>").
    QString keyId(const QString &key) const
    {
        return QString::fromLatin1(readFile(keyFile(key, "pub")).split('\n').value(0)).section(' ', -1);
    }
    // As the manifest carries it: base64 of the whole .minisig file.
    QString signature(const QString &key, const QString &trustedComment) const
    {
        const QString file = freshWorkFolder(QStringLiteral("safeguards-sig")) + "/update.zip.minisig";
        runQuietly("minisign", {"-S", "-s", keyFile(key, "sec"), "-m", packageFile(), "-x", file, "-t", trustedComment});
        return QString::fromLatin1(readFile(file).toBase64());
    }

private:
    QString keyFile(const QString &key, const char *kind) const { return m_dir + "/" + key + "." + kind; }
    QString m_dir;
};

const Signing &signing()
{
    static const Signing s;
    return s;
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A program folder at version 1.0 with the real updater and recording stand-ins for unzip.sh and zav.
class UpdaterFolder
{
public:
    UpdaterFolder() : m_dir(freshWorkFolder(QStringLiteral("safeguards-folder")))
    {
        QFile::copy(QStringLiteral(ZAV_APP_DIR "/update"), path("update"));
        QFile(path("update")).setPermissions(Executable);
        writeFile(path("settings.ini"), "[program]\nversion_major=1\nversion_minor=0\n");
        writeFile(path("unzip.sh"), "echo \"$(date +%s%3N)\" >> \"" + m_dir.toUtf8() + "/unzip.ran\"\n");
        writeFile(path("zav"), "#!/bin/sh\necho \"$(date +%s%3N)\" >> \"" + m_dir.toUtf8() + "/zav.ran\"\n",
                  Executable);
    }
    ~UpdaterFolder()
    {
        if (m_updater.state() != QProcess::NotRunning) {
            m_updater.kill();
            m_updater.waitForFinished(5000);
        }
    }

    QString path(const QString &name) const { return m_dir + "/" + name; }
    void setEnvironment(const QString &name, const QString &value) { m_environment[name] = value; }

    void start()
    {
        auto env = QProcessEnvironment::systemEnvironment();
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            env.insert(it.key(), it.value());
        m_updater.setProcessEnvironment(env);
        m_updater.start(path("update"), {});
        m_updater.waitForStarted(10000);
    }
    QProcess &updater() { return m_updater; }
    bool ends(int timeoutMs) { return m_updater.waitForFinished(timeoutMs); }
    // What the updater wrote on standard error so far.
    QString errors()
    {
        m_errors += QString::fromUtf8(m_updater.readAllStandardError());
        return m_errors;
    }

private:
    QString m_dir;
    QProcess m_updater;
    QMap<QString, QString> m_environment;
    QString m_errors;
};

// Waits for the offer and clicks its button (the button's centre, as events).
bool clickOffer()
{
    TopLevelWindows windows;
    TopLevelWindows::WindowId offer = 0;
    if (!waitUntil(20000, [&] {
            const auto found = windows.windowsTitled(QStringLiteral("ZAV Updator"));
            offer = found.isEmpty() ? 0 : found.first();
            return offer && windows.isViewable(offer);
        }))
        return false;
    windows.sendClick(offer, 191, 148);
    return true;
}

// One desktop for every test here; for each a program folder and its servers.
class UpdaterSafeguards : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "updater-safeguards-test";
        static char *argv[] = {name, nullptr};
        s_app = new QCoreApplication(argc, argv);
        s_desktop = new XvfbServer(XvfbServer::WindowManager::Openbox);
    }
    static void TearDownTestSuite()
    {
        delete s_desktop;
        delete s_app;
        s_desktop = nullptr;
        s_app = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_desktop->isRunning()) << "Xvfb did not start"; }

    // Serves the package and a manifest offering it as version, with its signature.
    void serve(const QString &version, const QString &signature)
    {
        packages = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/update.zip", QJsonObject{{"body_file", signing().packageFile()}}}}}});
        const QJsonObject manifest{
            {"status", "200"}, {"version", version}, {"url", packages->url("/update.zip")}, {"signature", signature}};
        manifests = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/upd.json", QJsonObject{{"body", jsonText(manifest)}}}}}});
        ASSERT_TRUE(packages->isRunning() && manifests->isRunning());
        folder.setEnvironment("ZAV_UPDATE_MANIFEST_URL", manifests->url("/upd.json"));
    }

    UpdaterFolder folder;
    std::unique_ptr<TestServer> packages;
    std::unique_ptr<TestServer> manifests;

    static inline QCoreApplication *s_app = nullptr;
    static inline XvfbServer *s_desktop = nullptr;
};

struct PackageCase
{
    const char *name;
    const char *trusted;        // the keys the updater trusts, by letter, comma separated
    const char *signedBy;       // the key that signed the package
    const char *trustedComment; // signed with the package
    const char *offered;        // the manifest's version
    bool installs;
    // What the updater's log must say about a refusal; the key's letter in "%key" stands for its id.
    const char *logSays;
};

void PrintTo(const PackageCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignedPackages : public UpdaterSafeguards, public ::testing::WithParamInterface<PackageCase>
{
};

QString keyList(const QString &letters)
{
    QStringList keys;
    for (const QString &letter : letters.split(','))
        keys << QString::fromLatin1(signing().publicKey(letter));
    return keys.join(',');
}
} // namespace

TEST_P(SignedPackages, InstallOnlyWhatTheSignatureVouchesFor)
{
    const PackageCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(serve(c.offered, signing().signature(c.signedBy, c.trustedComment)));
    folder.setEnvironment("ZAV_UPDATE_PUBLIC_KEY", keyList(c.trusted));
    folder.start();
    ASSERT_TRUE(clickOffer()) << "no offer; the updater said: " << folder.errors().toStdString();

    if (c.installs) {
        EXPECT_TRUE(waitUntil(20000, [&] { return QFile::exists(folder.path("unzip.ran")); }))
            << "not installed; the updater said: " << folder.errors().toStdString();
        EXPECT_EQ(readFile(folder.path("update.zip")), signing().package());
        return;
    }
    const QString expected = QString::fromLatin1(c.logSays).replace("%key", signing().keyId(c.signedBy));
    EXPECT_TRUE(waitUntil(20000, [&] { return folder.errors().contains(expected); }))
        << "expected \"" << expected.toStdString() << "\" in:\n" << folder.errors().toStdString();
    EXPECT_EQ(packages->requestedPaths(), QStringList{"/update.zip"});
    QThread::msleep(1500); // past the install tick a verified package would have had
    EXPECT_FALSE(QFile::exists(folder.path("update.zip")));
    EXPECT_FALSE(QFile::exists(folder.path("unzip.ran")));
    EXPECT_EQ(folder.updater().state(), QProcess::Running) << "the failure box waits for the user";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignedPackages,
    ::testing::Values(
        PackageCase{"signed as the version offered", "A", "A", "version:1.1 zav update 1.1", "1.1", true, ""},
        PackageCase{"signed as 1.0, offered as 1.1", "A", "A", "version:1.0 zav update 1.0", "1.1", false,
                    "the package is signed as version 1.0, the manifest offers 1.1"},
        PackageCase{"signed before versions were signed, naming 1.0, offered as 1.1", "A", "A", "zav update 1.0",
                    "1.1", false, "the package is signed as version 1.0, the manifest offers 1.1"},
        PackageCase{"signed by the second of two trusted keys", "A,B", "B", "version:1.1", "1.1", true, ""},
        PackageCase{"signed by a key not trusted", "A,B", "C", "version:1.1", "1.1", false,
                    "signed by key %key, which is not trusted"},
        PackageCase{"signed before versions were signed, naming none", "A", "A", "release notes at the usual place",
                    "1.1", true, ""}),
    NamedRows());
