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

#include <grp.h>
#include <unistd.h>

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
    // The key id from the .pub file's comment ("minisign public key <ID>"), in all 16 digits: minisign
    // before 0.12 (Debian 12's) leaves out leading zeros.
    QString keyId(const QString &key) const
    {
        return QString::fromLatin1(readFile(keyFile(key, "pub")).split('\n').value(0))
            .section(' ', -1)
            .rightJustified(16, QLatin1Char('0'));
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
    // A null value takes the variable out.
    void setEnvironment(const QString &name, const QString &value) { m_environment[name] = value; }

    // The next start runs the updater as nobody, a user who cannot write this folder.
    void runAsNobody()
    {
        m_updater.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(250);
        });
    }

    void start(const QStringList &arguments = {})
    {
        auto env = QProcessEnvironment::systemEnvironment();
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) {
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        m_updater.setProcessEnvironment(env);
        m_updater.start(path("update"), arguments);
        m_updater.waitForStarted(10000);
    }
    QProcess &updater() { return m_updater; }
    bool ends(int timeoutMs) { return m_updater.waitForFinished(timeoutMs); }
    // The updater's log in the folder.
    QString log() const { return QString::fromUtf8(readFile(path("update.log"))); }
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

// The offer's window shows within a wide margin.
bool offerShows()
{
    TopLevelWindows windows;
    return waitUntil(20000, [&] {
        const auto found = windows.windowsTitled(QStringLiteral("ZAV Updator"));
        return !found.isEmpty() && windows.isViewable(found.first());
    });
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
    void serve(const QString &version, const QString &signature, const QJsonObject &moreMembers = {})
    {
        packages = std::make_unique<TestServer>(
            QJsonObject{{"routes", QJsonObject{{"/update.zip", QJsonObject{{"body_file", signing().packageFile()}}}}}});
        QJsonObject manifest{
            {"status", "200"}, {"version", version}, {"url", packages->url("/update.zip")}, {"signature", signature}};
        for (auto it = moreMembers.begin(); it != moreMembers.end(); ++it)
            manifest.insert(it.key(), it.value());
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
        // Each decision on the way is in the log.
        for (const QString &step : {QStringLiteral("this is version 1.0 - the server has %1 - offered").arg(c.offered),
                                    QStringLiteral("the package verified: signed by trusted key %1")
                                        .arg(signing().keyId(c.signedBy)),
                                    QStringLiteral("no launcher window to ask to quit"),
                                    QStringLiteral("version %1 goes in: starting").arg(c.offered)})
            EXPECT_TRUE(folder.log().contains(step)) << step.toStdString() << " not in:\n" << folder.log().toStdString();
        return;
    }
    const QString expected = QString::fromLatin1(c.logSays).replace("%key", signing().keyId(c.signedBy));
    EXPECT_TRUE(waitUntil(20000, [&] { return folder.log().contains(expected); }))
        << "expected \"" << expected.toStdString() << "\" in:\n" << folder.log().toStdString();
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

namespace {
// A policy file as the administrator leaves it: root's, 0644, in a folder of its own (0755). The
// updater takes it in place of /etc/zav/policy.ini, which this machine does not have.
QString writePolicy(const QByteArray &text, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner |
                                                                          QFile::ReadGroup | QFile::ReadOther)
{
    const QString folder = freshWorkFolder(QStringLiteral("policy"));
    QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    writeFile(folder + "/policy.ini", text, permissions);
    return folder + "/policy.ini";
}

// The update server's answer offering the version installed: the updater then ends by itself.
std::unique_ptr<TestServer> sameVersionServer()
{
    const QJsonObject manifest{
        {"status", "200"}, {"version", "1.0"}, {"url", "http://127.0.0.1:9/update.zip"}, {"signature", ""}};
    return std::make_unique<TestServer>(
        QJsonObject{{"routes", QJsonObject{{"/upd.json", QJsonObject{{"body", jsonText(manifest)}}}}}});
}

class UpdaterPolicy : public UpdaterSafeguards
{
protected:
    void SetUp() override
    {
        UpdaterSafeguards::SetUp();
        if (QFile::exists(QStringLiteral("/etc/zav/policy.ini")))
            GTEST_SKIP() << "this machine has a policy of its own, which no test file may replace";
        users = sameVersionServer();
        ASSERT_TRUE(users->isRunning());
        folder.setEnvironment("ZAV_UPDATE_MANIFEST_URL", users->url("/upd.json"));
    }

    // The updater with this policy ends by itself, with status 0.
    void runWithPolicy(const QString &policyFile)
    {
        folder.setEnvironment("ZAV_TEST_POLICY_FILE", policyFile);
        folder.start();
        ASSERT_TRUE(folder.ends(20000)) << "the updater did not end; it said: " << folder.errors().toStdString();
        EXPECT_EQ(folder.updater().exitCode(), 0) << folder.errors().toStdString();
    }

    std::unique_ptr<TestServer> users; // the manifest the user's variable names
};
} // namespace

TEST_F(UpdaterPolicy, UpdatesTurnedOffAskNoManifest)
{
    ASSERT_NO_FATAL_FAILURE(runWithPolicy(writePolicy("[updates]\nenabled=false\n")));
    EXPECT_TRUE(users->requestedPaths().isEmpty());
    EXPECT_TRUE(folder.log().contains("update.check: info: updates are turned off by")) << folder.log().toStdString();
}

// QT_LOGGING_RULES quiets a category in the log file as on standard error.
TEST_F(UpdaterPolicy, TheLoggingRulesChooseWhatIsLogged)
{
    folder.setEnvironment("QT_LOGGING_RULES", "zav.policy.info=false");
    ASSERT_NO_FATAL_FAILURE(runWithPolicy(writePolicy("[updates]\nenabled=false\n")));
    EXPECT_TRUE(folder.log().contains("updates are turned off by")) << folder.log().toStdString();
    EXPECT_FALSE(folder.log().contains("zav.policy")) << folder.log().toStdString();
    EXPECT_FALSE(folder.errors().contains("zav.policy")) << folder.errors().toStdString();
}

TEST_F(UpdaterPolicy, ItsEndpointWinsOverTheUsersVariable)
{
    const auto pinned = sameVersionServer();
    ASSERT_TRUE(pinned->isRunning());
    ASSERT_NO_FATAL_FAILURE(
        runWithPolicy(writePolicy("[endpoints]\nZAV_UPDATE_MANIFEST_URL=" + pinned->url("/upd.json").toUtf8() + "\n")));
    EXPECT_EQ(pinned->requestedPaths(), QStringList{"/upd.json"});
    EXPECT_TRUE(users->requestedPaths().isEmpty());
}

TEST_F(UpdaterPolicy, ItsEndpointIsCheckedAsTheVariableIs)
{
    folder.setEnvironment("DISPLAY", QString()); // the refusal on standard error only, no box to close
    folder.setEnvironment("ZAV_TEST_POLICY_FILE",
                          writePolicy("[endpoints]\nZAV_UPDATE_MANIFEST_URL=ftp://a.example.com/upd.json\n"));
    folder.start();
    ASSERT_TRUE(folder.ends(20000));
    EXPECT_EQ(folder.updater().exitCode(), 2);
    EXPECT_TRUE(folder.errors().contains("ZAV_UPDATE_MANIFEST_URL is \"ftp://a.example.com/upd.json\""))
        << folder.errors().toStdString();
    EXPECT_TRUE(folder.errors().contains("policy.ini")) << "names where the value came from";
    EXPECT_TRUE(users->requestedPaths().isEmpty());
}

namespace {
struct IgnoredPolicyCase
{
    const char *name;
    QFile::Permissions permissions;
    uid_t owner;
    const char *logSays;
};

void PrintTo(const IgnoredPolicyCase &c, std::ostream *os)
{
    *os << c.name;
}

class IgnoredPolicy : public UpdaterPolicy, public ::testing::WithParamInterface<IgnoredPolicyCase>
{
};
} // namespace

// A file the user can change steers nothing: the updater asks the manifest the user's variable names.
TEST_P(IgnoredPolicy, SteersNothing)
{
    const QString policy = writePolicy("[updates]\nenabled=false\n", GetParam().permissions);
    ASSERT_EQ(::chown(QFile::encodeName(policy).constData(), GetParam().owner, GetParam().owner), 0);
    ASSERT_NO_FATAL_FAILURE(runWithPolicy(policy));
    EXPECT_EQ(users->requestedPaths(), QStringList{"/upd.json"});
    EXPECT_TRUE(folder.log().contains(GetParam().logSays)) << folder.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, IgnoredPolicy,
    ::testing::Values(
        IgnoredPolicyCase{"writable by everyone",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                              QFile::ReadOther | QFile::WriteOther,
                          0, "ignored: the file or its folder is writable by group or others"},
        IgnoredPolicyCase{"owned by a user", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, 65534,
                          "ignored: the file or its folder is not owned by root"}),
    NamedRows());

// The user the updater runs as cannot write the program folder (root's, 0755): no install could
// succeed, so nothing is offered, and no manifest asked.
TEST_F(UpdaterPolicy, AFolderTheUserCannotWriteGetsNoOffer)
{
    QFile(folder.path("")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    folder.runAsNobody();
    folder.start();
    ASSERT_TRUE(folder.ends(20000)) << folder.errors().toStdString();
    EXPECT_EQ(folder.updater().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(folder.updater().exitCode(), 0) << folder.errors().toStdString();
    EXPECT_TRUE(users->requestedPaths().isEmpty());
    EXPECT_TRUE(folder.errors().contains("is not writable by this user (uid 65534)")) << folder.errors().toStdString();
}

namespace {
// A fleet's desk: its state folder (where its id is kept) outside the program folder, the policy the
// administrator may pin or block versions with, and manifests that publish 1.1 to a share of desks.
class UpdaterFleet : public UpdaterPolicy
{
protected:
    void SetUp() override
    {
        UpdaterPolicy::SetUp();
        state = freshWorkFolder(QStringLiteral("fleet-state"));
        folder.setEnvironment("XDG_STATE_HOME", state);
    }

    void publish(const QString &version, const QJsonValue &rollout)
    {
        QJsonObject more;
        if (!rollout.isUndefined())
            more.insert("rollout", rollout);
        ASSERT_NO_FATAL_FAILURE(serve(version, signing().signature("A", "version:" + version), more));
        folder.setEnvironment("ZAV_UPDATE_PUBLIC_KEY", QString::fromLatin1(signing().publicKey("A")));
    }

    void expectNoOfferAndTheLogSays(const QString &reason)
    {
        ASSERT_TRUE(folder.ends(20000)) << "the updater did not end; it said: " << folder.errors().toStdString();
        EXPECT_EQ(folder.updater().exitCode(), 0);
        EXPECT_EQ(manifests->requestedPaths(), QStringList{"/upd.json"});
        EXPECT_TRUE(folder.log().contains(reason)) << reason.toStdString() << " not in:\n" << folder.log().toStdString();
        EXPECT_FALSE(QFile::exists(folder.path("unzip.ran")));
    }

    QString deskIdFile() const { return state + "/zav/desk-id"; }

    QString state;
};
} // namespace

// The same desk, first outside a release at 0 %, then offered it at 100 %; its id is made once, kept
// in the user's state folder, and never in the program folder.
TEST_F(UpdaterFleet, ADeskOutsideAPhasedReleaseIsOfferedItOnceItIsOpenToAll)
{
    ASSERT_NO_FATAL_FAILURE(publish("1.1", "0"));
    folder.start();
    ASSERT_NO_FATAL_FAILURE(expectNoOfferAndTheLogSays("rollout 0%: this desk (bucket "));
    EXPECT_TRUE(folder.log().contains("of 10000) is not within it yet, 1.1 is not offered")) << folder.log().toStdString();
    const QByteArray id = readFile(deskIdFile());
    ASSERT_EQ(id.size(), 33) << id.toStdString();
    EXPECT_EQ(QFile(deskIdFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                   QFile::WriteOther),
              QFile::Permissions());
    EXPECT_TRUE(QDir(folder.path("")).entryList({"*desk*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    ASSERT_NO_FATAL_FAILURE(publish("1.1", 100)); // a JSON number is taken as well
    folder.start();
    EXPECT_TRUE(offerShows()) << folder.log().toStdString();
    EXPECT_TRUE(folder.log().contains("rollout 100%: every desk takes 1.1")) << folder.log().toStdString();
    EXPECT_EQ(readFile(deskIdFile()), id) << "the desk keeps its id";
}

namespace {
struct FleetCase
{
    const char *name;
    const char *policy;    // [updates] lines
    const char *offered;   // the manifest's version
    QJsonValue rollout;    // undefined: no member
    QStringList arguments; // the updater's
    bool offers;
    const char *logSays;
};

void PrintTo(const FleetCase &c, std::ostream *os)
{
    *os << c.name;
}

class FleetRules : public UpdaterFleet, public ::testing::WithParamInterface<FleetCase>
{
};
} // namespace

TEST_P(FleetRules, DecideTheOfferAndTheLogSaysWhy)
{
    const FleetCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(publish(c.offered, c.rollout));
    folder.setEnvironment("ZAV_TEST_POLICY_FILE", writePolicy(QByteArray("[updates]\n") + c.policy));
    folder.start(c.arguments);
    if (c.offers) {
        EXPECT_TRUE(offerShows()) << folder.log().toStdString();
        EXPECT_TRUE(folder.log().contains(c.logSays)) << c.logSays << " not in:\n" << folder.log().toStdString();
    } else {
        ASSERT_NO_FATAL_FAILURE(expectNoOfferAndTheLogSays(c.logSays));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FleetRules,
    ::testing::Values(
        FleetCase{"pinned at the version offered", "pin=1.1\n", "1.1", QJsonValue::Undefined, {}, true,
                  "every desk takes 1.1"},
        FleetCase{"pinned at another version", "pin=1.2\n", "1.1", QJsonValue::Undefined, {}, false,
                  "the policy pins version 1.2: 1.1 is not offered"},
        FleetCase{"pinned lower than installed", "pin=0.9\n", "0.9", QJsonValue::Undefined, {}, false,
                  "the policy pins version 0.9, lower than the installed 1.0: not a downgrade, nothing happens"},
        FleetCase{"blocked", "block=1.3,1.1\n", "1.1", QJsonValue::Undefined, {}, false,
                  "version 1.1 is blocked by the policy: not offered"},
        FleetCase{"now takes a release at 0 percent", "", "1.1", "0", {"--now"}, true,
                  "rollout 0%: skipped by --now, 1.1 is offered"},
        FleetCase{"now does not pass a block", "block=1.1\n", "1.1", "0", {"--now"}, false,
                  "version 1.1 is blocked by the policy"},
        FleetCase{"an invalid rollout reaches no desk", "", "1.1", "ten", {"--now"}, false,
                  "the manifest's rollout \"ten\" is not a share from 0 to 100: no desk takes 1.1"}),
    NamedRows());
