/*
 * Checks how a policy is judged by its file's owner and mode, parsed, logged and applied. judge()
 * is tried on made-up FileFacts without touching the disk, parse() on literal text, and loadFrom()
 * and load() on real files whose modes are set by chmod. Two tables carry the ownership and the
 * text cases, and each row runs as its own test. PolicyLog swaps the process-wide message handler
 * for the length of one call, which lets the tests count what a policy ignored. The last test
 * changes the process environment and has to clear its variables again.
 */
#include "NamedRows.h"
#include "config/Policy.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using Standing = Policy::Standing;
constexpr uid_t Root = 0;
// Only has to differ from Root. No account with this uid needs to exist, because facts() fills in
// a struct and asks the system nothing.
constexpr uid_t User = 1000;

// Describes something that exists; a missing file is written as a plain Policy::FileFacts{}
// instead. The mode carries the type bits as well as the permissions, so S_IFREG | 0644 is a
// regular file and S_IFDIR | 0755 a folder.
Policy::FileFacts facts(mode_t mode, uid_t owner = Root)
{
    Policy::FileFacts f;
    f.exists = true;
    f.owner = owner;
    f.mode = mode;
    return f;
}

// The file and its folder are judged together, because whoever can write to a folder can replace a
// file in it whatever the file's own mode is. Rows therefore spoil one of the two and leave the
// other good.
struct OwnershipCase
{
    const char *name;
    Policy::FileFacts file;
    Policy::FileFacts folder;
    Standing standing;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OwnershipCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const OwnershipCase &c, std::ostream *os)
{
    *os << c.name;
}

class PolicyOwnership : public ::testing::TestWithParam<OwnershipCase>
{
};

// The lines writeToLog() gives the policy's log category: what support reads of the policy.
class PolicyLog
{
public:
    // Clears the lines of the previous call, routes all Qt messages to handle() while the policy
    // writes, then puts the previous handler back. The handler belongs to the whole process and
    // s_lines is shared without a lock, so calls must not overlap between threads.
    static QStringList writtenBy(const Policy &policy)
    {
        s_lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(&PolicyLog::handle);
        policy.writeToLog();
        qInstallMessageHandler(previous);
        return s_lines;
    }

private:
    // Has to be static, since Qt takes a plain function pointer. Messages of other categories are
    // dropped here, otherwise an unrelated warning would upset the line counts the tests compare.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QLatin1String(context.category) == QLatin1String("zav.policy"))
            s_lines << message;
    }
    // Static because the handler is given no pointer to an object through which it could reach a
    // list of its own.
    static inline QStringList s_lines;
};
} // namespace

TEST_P(PolicyOwnership, OnlyAFileNoUserCanChangeIsTrusted)
{
    EXPECT_EQ(Policy::judge(GetParam().file, GetParam().folder, Root), GetParam().standing);
}

// The mode rows turn on single write bits: 0646 adds write for others (0002) and 0664 write for
// the group (0020), and either is enough to refuse the file. 01777 is the mode of a shared
// temporary folder; its sticky bit does not make up for the write bits. The last row passes a
// regular file as the folder, which yields NotAFile although the file itself is good.
INSTANTIATE_TEST_SUITE_P(
    Table, PolicyOwnership,
    ::testing::Values(
        OwnershipCase{"root's, 0644 in a 0755 folder", facts(S_IFREG | 0644), facts(S_IFDIR | 0755), Standing::Trusted},
        OwnershipCase{"root's, 0600", facts(S_IFREG | 0600), facts(S_IFDIR | 0755), Standing::Trusted},
        OwnershipCase{"no file", Policy::FileFacts{}, facts(S_IFDIR | 0755), Standing::Missing},
        OwnershipCase{"the user's file", facts(S_IFREG | 0644, User), facts(S_IFDIR | 0755), Standing::NotOwnedByRoot},
        OwnershipCase{"root's file in the user's folder", facts(S_IFREG | 0644), facts(S_IFDIR | 0755, User),
                      Standing::NotOwnedByRoot},
        OwnershipCase{"writable by others", facts(S_IFREG | 0646), facts(S_IFDIR | 0755), Standing::WritableByOthers},
        OwnershipCase{"writable by group", facts(S_IFREG | 0664), facts(S_IFDIR | 0755), Standing::WritableByOthers},
        OwnershipCase{"in a folder anyone can write", facts(S_IFREG | 0644), facts(S_IFDIR | 01777),
                      Standing::WritableByOthers},
        OwnershipCase{"a link", facts(S_IFLNK | 0777), facts(S_IFDIR | 0755), Standing::NotAFile},
        OwnershipCase{"a folder", facts(S_IFDIR | 0755), facts(S_IFDIR | 0755), Standing::NotAFile},
        OwnershipCase{"a folder that is no folder", facts(S_IFREG | 0644), facts(S_IFREG | 0755), Standing::NotAFile}),
    NamedRows());

TEST(Policy, TheExpectedOwnerCanBeAnotherUser)
{
    // The third argument sets whose files are accepted. With User expected, User's file passes and
    // root's own file is refused; the result is still called NotOwnedByRoot, which here means "not
    // owned by the expected user".
    EXPECT_EQ(Policy::judge(facts(S_IFREG | 0644, User), facts(S_IFDIR | 0755, User), User), Standing::Trusted);
    EXPECT_EQ(Policy::judge(facts(S_IFREG | 0644), facts(S_IFDIR | 0755), User), Standing::NotOwnedByRoot);
}

namespace {
struct TextCase
{
    const char *name;
    const char *text;
    bool updatesEnabled;
    QMap<QString, QString> endpoints;
    // nullopt means the policy says nothing about hosts, while an empty list means it allows none.
    // The rows "empty" and "an empty list allows no host" keep the two apart.
    std::optional<QStringList> allowedHosts;
    int problems; // lines the log says were ignored
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class PolicyText : public ::testing::TestWithParam<TextCase>
{
};
} // namespace

TEST_P(PolicyText, ReadsWhatTheAdministratorWrote)
{
    const TextCase &c = GetParam();
    const Policy policy = Policy::parse(c.text);
    EXPECT_EQ(policy.updatesEnabled(), c.updatesEnabled);
    EXPECT_EQ(policy.endpoints(), c.endpoints);
    EXPECT_EQ(policy.allowedHosts(), c.allowedHosts);
    const QStringList logged = PolicyLog::writtenBy(policy);
    // The whole log is counted, so a parsed policy is expected to write nothing except what it
    // ignored: "updates off" wants 0 lines although it changes a setting.
    EXPECT_EQ(logged.size(), c.problems) << logged.join('\n').toStdString();
}

// A problem is not always one line of text. The row with the wrong hosts has a single
// allowed_hosts line but counts 4, one for each refused entry: the URL, "a b", "*.example.com" and
// "127.1". In "lines of no use" all five lines count, the unknown header [other] and the key below
// it separately. Comments, blanks around names and a trailing comma cost nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, PolicyText,
    ::testing::Values(
        TextCase{"empty", "", true, {}, std::nullopt, 0},
        TextCase{"updates off", "[updates]\nenabled=false\n", false, {}, std::nullopt, 0},
        TextCase{"updates on, blanks and CRLF", "[ Updates ]\r\n  Enabled = TRUE \r\n", true, {}, std::nullopt, 0},
        TextCase{"updates off as no", "[updates]\nenabled=no\n", false, {}, std::nullopt, 0},
        TextCase{"an unreadable switch keeps the installed version", "[updates]\nenabled=sometimes\n", false, {},
                 std::nullopt, 1},
        TextCase{"enabled outside [updates] is no switch", "enabled=false\n[navigation]\nenabled=false\n", true, {},
                 std::nullopt, 2},
        TextCase{"endpoints by their variables' names",
                 "; pinned by IT\n[endpoints]\nZAV_UPDATE_MANIFEST_URL = https://updates.example.com/upd.json\n"
                 "ZAV_UPDATE_PUBLIC_KEY=RWQkeyA,RWQkeyB\n",
                 true,
                 {{"ZAV_UPDATE_MANIFEST_URL", "https://updates.example.com/upd.json"},
                  {"ZAV_UPDATE_PUBLIC_KEY", "RWQkeyA,RWQkeyB"}},
                 std::nullopt, 0},
        TextCase{"an unknown or lower-case name is no endpoint",
                 "[endpoints]\nZAV_SOMETHING=x\nzav_update_manifest_url=https://a.example.com/upd.json\n", true, {},
                 std::nullopt, 2},
        TextCase{"endpoint names outside [endpoints] are ignored",
                 "ZAV_UPDATE_MANIFEST_URL=https://a.example.com/upd.json\n", true, {}, std::nullopt, 1},
        TextCase{"allowed hosts", "[navigation]\nallowed_hosts = IdP.Example.com, sso.example.org ,10.0.0.7,\n",
                 true, {}, QStringList{"idp.example.com", "sso.example.org", "10.0.0.7"}, 0},
        TextCase{"an allowed host of the wrong form is left out",
                 "[navigation]\nallowed_hosts=idp.example.com,http://evil.example.com/,a b,*.example.com,127.1\n",
                 true, {}, QStringList{"idp.example.com"}, 4},
        TextCase{"an empty list allows no host", "[navigation]\nallowed_hosts=\n", true, {}, QStringList{}, 0},
        TextCase{"lines of no use", "[updates\n=true\nnonsense\n[other]\nkey=value\n", true, {}, std::nullopt, 5}),
    NamedRows());

// The window's browser features, key by key as written; a key the program does not know is left out.
TEST(Policy, BrowserSettingsAreTakenByTheirKeys)
{
    const Policy policy = Policy::parse("[browser]\nDownload_Folder = /srv/exports \n"
                                        "negotiate_hosts=intranet.example.com\nhome_page=https://x.example.com\n"
                                        "[navigation]\nclient_certificate_hosts=a.example.com\n");
    // Written as Download_Folder with blanks around the value, and found under the lower-case key
    // with the blanks gone.
    EXPECT_EQ(policy.browserSetting("download_folder"), QStringLiteral("/srv/exports"));
    EXPECT_EQ(policy.browserSetting("negotiate_hosts"), QStringLiteral("intranet.example.com"));
    EXPECT_EQ(policy.browserSetting("client_certificate_hosts"), std::nullopt) << "outside [browser]";
    EXPECT_EQ(policy.browserSetting("home_page"), std::nullopt);
    // The two ignored lines are home_page, an unknown key, and client_certificate_hosts, a known
    // key in the wrong section. The text after << is evaluated only if the comparison fails.
    EXPECT_EQ(PolicyLog::writtenBy(policy).size(), 2) << PolicyLog::writtenBy(policy).join('\n').toStdString();
}

// Where requests find their proxy, key by key as written; the decision and its checks are ProxySetup's.
TEST(Policy, NetworkSettingsAreTakenByTheirKeys)
{
    const Policy policy = Policy::parse("[network]\nProxy_PAC_URL = https://wpad.example.com/proxy.pac \n"
                                        "no_proxy=intranet.example.com\nsocks=s.example.com:1080\n"
                                        "[browser]\nproxy=p.example.com:3128\n");
    EXPECT_EQ(policy.networkSetting("proxy_pac_url"), QStringLiteral("https://wpad.example.com/proxy.pac"));
    EXPECT_EQ(policy.networkSetting("no_proxy"), QStringLiteral("intranet.example.com"));
    // The text does set proxy, but under [browser]; a key counts only in its own section. This
    // line and the unknown key socks make up the 2 log lines expected below.
    EXPECT_EQ(policy.networkSetting("proxy"), std::nullopt) << "outside [network]";
    EXPECT_EQ(policy.networkSetting("socks"), std::nullopt);
    EXPECT_EQ(PolicyLog::writtenBy(policy).size(), 2) << PolicyLog::writtenBy(policy).join('\n').toStdString();
}

// What steers a fleet's updates and where their failures go; a report address that is no web
// address sends nothing.
TEST(Policy, PinBlockAndReportAddressAreTakenAsWritten)
{
    // The block list splits into "1.5", "1.6", an empty entry and "1.5" again. The empty entry and
    // the repeat are dropped, which leaves two versions in the order written.
    const Policy policy = Policy::parse("[updates]\nPin = 1.4 \nblock=1.5, 1.6,,1.5\n"
                                        "[report]\nurl=https://reports.example.com/zav\n");
    EXPECT_EQ(policy.pinnedVersion(), QStringLiteral("1.4"));
    EXPECT_EQ(policy.blockedVersions(), (QStringList{"1.5", "1.6"}));
    EXPECT_EQ(policy.reportUrl(), QStringLiteral("https://reports.example.com/zav"));
    EXPECT_TRUE(policy.updatesEnabled());

    const Policy local = Policy::parse("[report]\nurl=/var/tmp/reports\n[navigation]\npin=1.2\n");
    EXPECT_TRUE(local.reportUrl().isEmpty());
    EXPECT_TRUE(local.pinnedVersion().isEmpty()) << "pin outside [updates]";
    EXPECT_EQ(PolicyLog::writtenBy(local).size(), 2) << PolicyLog::writtenBy(local).join('\n').toStdString();
}

// The real file mechanism: stat() of the file and its folder, then the contents.
TEST(Policy, LoadsAFileOnlyWhileNoUserCanChangeIt)
{
    const QString folder = freshWorkFolder("policy");
    // chmod sets the mode outright, whatever the umask. A umask of 002 would leave new folders
    // writable by the group, and the Trusted case below would then fail because of the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString path = folder + "/policy.ini";
    ASSERT_TRUE(writeFile(path, "[updates]\nenabled=false\n"));
    const QByteArray file = QFile::encodeName(path);
    // The test's own uid serves as the expected owner, so the Trusted case can be reached without
    // running as root.
    const uid_t me = ::getuid();

    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    Policy policy = Policy::loadFrom(path, me);
    EXPECT_EQ(policy.standing(), Standing::Trusted) << PolicyLog::writtenBy(policy).join('\n').toStdString();
    EXPECT_FALSE(policy.updatesEnabled());
    EXPECT_TRUE(PolicyLog::writtenBy(policy).contains("policy: updates are turned off"));

    // Only the mode changes; the text still says enabled=false. That updatesEnabled() is true
    // again shows that the contents of a refused file are not applied.
    ASSERT_EQ(::chmod(file.constData(), 0666), 0);
    policy = Policy::loadFrom(path, me);
    EXPECT_EQ(policy.standing(), Standing::WritableByOthers);
    EXPECT_TRUE(policy.updatesEnabled()) << "an ignored file steers nothing";
    // value(0) yields an empty string if nothing was logged, so the comparison fails cleanly where
    // an index would run out of range.
    EXPECT_EQ(PolicyLog::writtenBy(policy).value(0),
              "policy " + path + ": ignored: the file or its folder is writable by group or others");

    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    // Moves the expected owner instead of the file's, since giving a file to another user needs
    // root.
    policy = Policy::loadFrom(path, me + 1);
    EXPECT_EQ(policy.standing(), Standing::NotOwnedByRoot);
    EXPECT_TRUE(policy.updatesEnabled());

    const QString link = folder + "/link.ini";
    // The link's target has just passed as Trusted, so NotAFile can only come from the link itself
    // being looked at rather than followed.
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(Policy::loadFrom(link, me).standing(), Standing::NotAFile);
    EXPECT_EQ(Policy::loadFrom(folder + "/none.ini", me).standing(), Standing::Missing);
}

TEST(Policy, TheTestsFileStandsInOnlyWhereTheMachineHasNoPolicy)
{
    const QString folder = freshWorkFolder("policy-load");
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString path = folder + "/policy.ini";
    // These permissions amount to 0604: nobody but the owner may write, so the owner alone decides
    // the standing further down.
    ASSERT_TRUE(writeFile(path, "[updates]\nenabled=false\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QProcessEnvironment env;
    env.insert(Policy::testPathVariable, path);
    // The environment is handed over as an argument, so the test path never enters the environment
    // of the process.
    const Policy policy = Policy::load(env);
    if (QFile::exists(Policy::systemPath)) {
        // A machine with a policy: no variable may put another file in its place.
        EXPECT_EQ(policy.path(), Policy::systemPath);
        return;
    }
    EXPECT_EQ(policy.path(), path);
    // The file belongs to whoever runs the tests, and load() is given no other owner to expect.
    // Run as root it is accepted; run as a normal user it is refused, though path() still names
    // it.
    if (::getuid() == 0) {
        EXPECT_EQ(policy.standing(), Standing::Trusted);
        EXPECT_FALSE(policy.updatesEnabled());
    } else {
        EXPECT_EQ(policy.standing(), Standing::NotOwnedByRoot) << "the same checks as the real file";
    }
    EXPECT_EQ(Policy::load(QProcessEnvironment()).path(), Policy::systemPath);
}

TEST(Policy, PinnedEndpointsGoIntoTheEnvironment)
{
    // Set beforehand to stand for a user's own values, so that the checks below prove replacement
    // and not just filling in of unset variables.
    qputenv("ZAV_UPDATE_MANIFEST_URL", "https://users-own.example.com/upd.json");
    qputenv("ZAV_ALLOWED_HOSTS", "users-own.example.com");
    // The hosts are given twice on purpose: under [endpoints] as a variable and under [navigation]
    // as a list. The [navigation] list wins and is joined by commas without the blank that was
    // written after the first host.
    Policy::parse("[endpoints]\nZAV_UPDATE_MANIFEST_URL=https://pinned.example.com/upd.json\n"
                  "ZAV_ALLOWED_HOSTS=endpoints.example.com\n[navigation]\nallowed_hosts=idp.example.com, sso.example.org\n")
        .applyEndpoints();
    EXPECT_EQ(qgetenv("ZAV_UPDATE_MANIFEST_URL"), "https://pinned.example.com/upd.json");
    EXPECT_EQ(qgetenv("ZAV_ALLOWED_HOSTS"), "idp.example.com,sso.example.org");
    // The environment outlives this test, and later tests in the same process would otherwise see
    // the pinned values. A failed EXPECT does not return, so these lines are still reached.
    qunsetenv("ZAV_UPDATE_MANIFEST_URL");
    qunsetenv("ZAV_ALLOWED_HOSTS");
}
