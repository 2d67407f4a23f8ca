/*
 * Checks how the programs read their addresses and allowed hosts from environment variables, with
 * built-in defaults for what is not set, and how a custom CA bundle is accepted or refused.
 * Endpoints::load() takes the program and an environment and returns the values together with ok()
 * and a message. The tests build each environment by hand, so variables of the shell that runs
 * them have no effect. A table then sets one variable at a time to a good or bad form, and the CA
 * bundle test uses real files.
 */
#include "config/CaBundle.h"
#include "config/Endpoints.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include "BuildDefaults.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

// The defaults come from the build and go through the same load() as values from the environment,
// so a build with a malformed default for either program fails here. The table below relies on
// this too: it sets one variable and leaves the rest to the defaults.
TEST(EndpointsTest, BuiltInDefaultsPassTheirOwnChecks)
{
    const QProcessEnvironment empty;
    const Endpoints::Loaded launcher = Endpoints::load(Endpoints::Program::Launcher, empty);
    ASSERT_TRUE(launcher.ok()) << launcher.message.toStdString();
    EXPECT_EQ(launcher.values.primaryPortalUrl, ZAV_DEFAULT_PRIMARY_PORTAL_URL);
    EXPECT_EQ(launcher.values.printBaseUrl, ZAV_DEFAULT_PRINT_BASE_URL);
    // Each program gets only what it uses: the launcher has no manifest address, and the updater
    // has no portal address.
    EXPECT_TRUE(launcher.values.updateManifestUrl.isEmpty());
    const Endpoints::Loaded updater = Endpoints::load(Endpoints::Program::Updater, empty);
    ASSERT_TRUE(updater.ok()) << updater.message.toStdString();
    EXPECT_EQ(updater.values.updateManifestUrl, ZAV_DEFAULT_UPDATE_MANIFEST_URL);
    EXPECT_TRUE(updater.values.primaryPortalUrl.isEmpty());
}

// Each variable gets an address that differs from the others, by host, port or path, so a value
// stored in the wrong field shows up as a mismatch.
TEST(EndpointsTest, EnvironmentOverridesEachValue)
{
    QProcessEnvironment env;
    env.insert("ZAV_PRIMARY_PORTAL_URL", "https://127.0.0.1:4431");
    env.insert("ZAV_MIRROR_PORTAL_URL_1", "https://127.0.0.1:4432");
    env.insert("ZAV_MIRROR_PORTAL_URL_2", "https://127.0.0.1:4433");
    env.insert("ZAV_EU_PORTAL_URL", "https://eu.test.example");
    env.insert("ZAV_INTL_PORTAL_URL", "https://[::1]:8443");
    env.insert("ZAV_RUN_TYPE_URL", "https://127.0.0.1:4434/run_type.txt");
    env.insert("ZAV_PRINT_BASE_URL", "http://127.0.0.1:8080/print/");
    env.insert("ZAV_UPDATE_MANIFEST_URL", "https://127.0.0.1:8081/upd.json");
    const Endpoints::Loaded launcher = Endpoints::load(Endpoints::Program::Launcher, env);
    ASSERT_TRUE(launcher.ok()) << launcher.message.toStdString();
    // Refers into launcher, which has to stay alive as long as v is used.
    const Endpoints &v = launcher.values;
    EXPECT_EQ(v.primaryPortalUrl, "https://127.0.0.1:4431");
    EXPECT_EQ(v.mirrorPortalUrl1, "https://127.0.0.1:4432");
    EXPECT_EQ(v.mirrorPortalUrl2, "https://127.0.0.1:4433");
    EXPECT_EQ(v.euPortalUrl, "https://eu.test.example");
    EXPECT_EQ(v.intlPortalUrl, "https://[::1]:8443");
    EXPECT_EQ(v.runTypeUrl, "https://127.0.0.1:4434/run_type.txt");
    EXPECT_EQ(v.printBaseUrl, "http://127.0.0.1:8080/print/");
    // The same environment is loaded again as the updater, because the launcher does not fill in
    // the manifest address.
    EXPECT_EQ(Endpoints::load(Endpoints::Program::Updater, env).values.updateManifestUrl,
              "https://127.0.0.1:8081/upd.json");
}

struct FormCase
{
    const char *name;
    // The one variable the row sets. It also picks the program to load and the wording expected in
    // a refusal.
    const char *variable;
    // The text exactly as it would stand in the environment. Blanks matter: one before the scheme
    // of a portal address is refused, while blanks around the entries of the allowed hosts list
    // are accepted.
    const char *value;
    bool accepted;
};

void PrintTo(const FormCase &c, std::ostream *os)
{
    *os << c.name;
}

// The rules differ by variable. Portal and mirror bases need https and nothing after the host and
// port, not even a slash. The run type address needs https and exactly the path /run_type.txt. The
// print base may use http or https and have a path, but must end with a slash. The manifest may
// use http or https and needs the path /upd.json without a query.
class EndpointForms : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(EndpointForms, ValueOfTheWrongFormIsRefusedWithItsNameAndForm)
{
    const FormCase c = GetParam();
    QProcessEnvironment env;
    // All other variables stay unset and take their defaults, so a refusal can only come from this
    // value.
    env.insert(c.variable, QString::fromUtf8(c.value));
    // Only the updater reads the manifest address. Loaded as the launcher, a bad manifest row
    // would not be put to the test, so the variable decides which program is loaded.
    const bool updater = QByteArray(c.variable) == "ZAV_UPDATE_MANIFEST_URL";
    const Endpoints::Loaded loaded =
        Endpoints::load(updater ? Endpoints::Program::Updater : Endpoints::Program::Launcher, env);
    EXPECT_EQ(loaded.ok(), c.accepted) << c.variable << "=" << c.value;
    if (!c.accepted) {
        // The message names the variable and the form it needs, so the user can correct it.
        const std::map<QByteArray, const char *> forms{{"ZAV_PRIMARY_PORTAL_URL", "an https base"},
                                                       {"ZAV_MIRROR_PORTAL_URL_1", "an https base"},
                                                       {"ZAV_MIRROR_PORTAL_URL_2", "an https base"},
                                                       {"ZAV_EU_PORTAL_URL", "an https base"},
                                                       {"ZAV_INTL_PORTAL_URL", "an https base"},
                                                       {"ZAV_RUN_TYPE_URL", "path is /run_type.txt"},
                                                       {"ZAV_PRINT_BASE_URL", "ending with /"},
                                                       {"ZAV_UPDATE_MANIFEST_URL", "path is /upd.json"},
                                                       {"ZAV_ALLOWED_HOSTS", "comma-separated list of host names"}};
        EXPECT_TRUE(loaded.message.contains(c.variable)) << loaded.message.toStdString();
        // The refused value is quoted back unchanged, so the user can find it in their settings.
        EXPECT_TRUE(loaded.message.contains(QString::fromUtf8(c.value))) << loaded.message.toStdString();
        // at() throws for a variable that is not in the map, which fails the test. A refused row
        // for a new variable therefore needs its form added above.
        EXPECT_TRUE(loaded.message.contains(QLatin1String(forms.at(c.variable)))) << loaded.message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndpointForms,
    ::testing::Values(FormCase{"portal base", "ZAV_PRIMARY_PORTAL_URL", "https://a.example", true},
                      FormCase{"portal base of 11 characters", "ZAV_PRIMARY_PORTAL_URL", "https://a.b", true},
                      FormCase{"portal base of exactly 10 characters", "ZAV_PRIMARY_PORTAL_URL", "https://ab", false},
                      FormCase{"portal over http", "ZAV_PRIMARY_PORTAL_URL", "http://portal.example.com", false},
                      FormCase{"portal base with a slash",
                               "ZAV_PRIMARY_PORTAL_URL", "https://portal.example.com/", false},
                      FormCase{"mirror base with a path",
                               "ZAV_MIRROR_PORTAL_URL_1", "https://portal.example.com/x", false},
                      FormCase{"mirror base with a query",
                               "ZAV_MIRROR_PORTAL_URL_2", "https://portal.example.com?x=1", false},
                      FormCase{"portal base with a user",
                               "ZAV_EU_PORTAL_URL", "https://user@portal.example.com", false},
                      FormCase{"port out of range", "ZAV_EU_PORTAL_URL", "https://portal.example.com:99999", false},
                      FormCase{"empty value", "ZAV_INTL_PORTAL_URL", "", false},
                      FormCase{"space before the scheme", "ZAV_INTL_PORTAL_URL", " https://portal.example.com", false},
                      FormCase{"run type address", "ZAV_RUN_TYPE_URL", "https://portal.example.com/run_type.txt", true},
                      FormCase{"run type over http",
                               "ZAV_RUN_TYPE_URL", "http://portal.example.com/run_type.txt", false},
                      FormCase{"run type in a subfolder",
                               "ZAV_RUN_TYPE_URL", "https://portal.example.com/x/run_type.txt", false},
                      FormCase{"print base over http", "ZAV_PRINT_BASE_URL", "http://print.example.com/", true},
                      FormCase{"print base over https with a path",
                               "ZAV_PRINT_BASE_URL", "https://print.example.com/docs/", true},
                      FormCase{"print base without a slash", "ZAV_PRINT_BASE_URL", "http://print.example.com", false},
                      FormCase{"print base over ftp", "ZAV_PRINT_BASE_URL", "ftp://print.example.com/", false},
                      FormCase{"manifest over http",
                               "ZAV_UPDATE_MANIFEST_URL", "http://update.example.com/upd.json", true},
                      FormCase{"manifest over https with a port",
                               "ZAV_UPDATE_MANIFEST_URL", "https://update.example.com:8443/upd.json", true},
                      FormCase{"manifest with a query",
                               "ZAV_UPDATE_MANIFEST_URL", "http://update.example.com/upd.json?x", false},
                      FormCase{"manifest as a file", "ZAV_UPDATE_MANIFEST_URL", "file:///upd.json", false},
                      // Numeric hosts that URL parsers read as another address than the one shown.
                      FormCase{"octal part in the host",
                               "ZAV_UPDATE_MANIFEST_URL", "https://2.071.0.1:8081/upd.json", false},
                      FormCase{"hex part in the host", "ZAV_PRIMARY_PORTAL_URL", "https://0x7f.1", false},
                      FormCase{"host as one number", "ZAV_PRIMARY_PORTAL_URL", "https://2130706433", false},
                      FormCase{"host with a part left out", "ZAV_PRINT_BASE_URL", "http://127.1/", false},
                      FormCase{"ordinary IPv4 host", "ZAV_PRIMARY_PORTAL_URL", "https://10.0.0.255:8443", true},
                      FormCase{"host in mixed case", "ZAV_PRIMARY_PORTAL_URL", "https://Portal.Example.COM", true},
                      FormCase{"IPv6 host written out", "ZAV_INTL_PORTAL_URL", "https://[0:0:0:0:0:0:0:1]", true},
                      FormCase{"broken IPv6 host", "ZAV_INTL_PORTAL_URL", "https://[:::]:8443", false},
                      FormCase{"allowed host", "ZAV_ALLOWED_HOSTS", "idp.example.com", true},
                      FormCase{"allowed hosts with blanks", "ZAV_ALLOWED_HOSTS", " idp.example.com , 10.1.2.3,[::1]", true},
                      FormCase{"no allowed host", "ZAV_ALLOWED_HOSTS", "", true},
                      FormCase{"allowed host with a scheme", "ZAV_ALLOWED_HOSTS", "https://idp.example.com", false},
                      FormCase{"allowed host with a port", "ZAV_ALLOWED_HOSTS", "idp.example.com:443", false},
                      FormCase{"allowed host with a path", "ZAV_ALLOWED_HOSTS", "idp.example.com/login", false},
                      FormCase{"wildcard host", "ZAV_ALLOWED_HOSTS", "*.example.com", false},
                      FormCase{"empty entry in the list", "ZAV_ALLOWED_HOSTS", "a.example.com,,b.example.com", false},
                      FormCase{"hosts separated by blanks", "ZAV_ALLOWED_HOSTS", "a.example.com b.example.com", false},
                      FormCase{"allowed host as one number", "ZAV_ALLOWED_HOSTS", "2130706433", false},
                      FormCase{"allowed host with an octal part", "ZAV_ALLOWED_HOSTS", "10.010.0.1", false}),
    NamedRows());

TEST(EndpointsTest, AllowedHostsAreReadAsLowerCaseHosts)
{
    QProcessEnvironment env;
    // Mixes blanks, upper case, a bracketed IPv6 address and a repeat: the first and last entries
    // are the same host once in lower case.
    env.insert("ZAV_ALLOWED_HOSTS", " IdP.Example.COM,10.1.2.3 , [2001:DB8::1],idp.example.com");
    const Endpoints::Loaded launcher = Endpoints::load(Endpoints::Program::Launcher, env);
    ASSERT_TRUE(launcher.ok()) << launcher.message.toStdString();
    // Four entries give three hosts. The repeat is dropped, the first one keeps its place, and the
    // IPv6 address loses its brackets. The extra parentheses keep the macro from splitting the
    // braced list at its commas.
    EXPECT_EQ(launcher.values.allowedHosts, (QStringList{"idp.example.com", "10.1.2.3", "2001:db8::1"}));
    EXPECT_TRUE(Endpoints::load(Endpoints::Program::Launcher, QProcessEnvironment()).values.allowedHosts.isEmpty());
}

// check() returns an empty string when there is nothing to object to, otherwise the message for
// the user. An environment without ZAV_CA_BUNDLE is accepted as it is.
TEST(CaBundleTest, UnsetOrAPemFileIsFineAnUnusableFileIsRefused)
{
    EXPECT_TRUE(CaBundle::check(QProcessEnvironment()).isEmpty());
    QProcessEnvironment good;
    // A real file of the machine, not one made by the test. A missing file is refused, so this
    // test needs the system bundle to be installed at that path.
    good.insert("ZAV_CA_BUNDLE", CaBundle::systemBundlePath);
    EXPECT_TRUE(CaBundle::check(good).isEmpty());

    const QString dir = freshWorkFolder(QStringLiteral("cabundle-check"));
    QFile notPem(dir + "/not.pem");
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("hello\n");
    // QFile buffers what is written; closing puts the text on disk before check() opens the file
    // by its path.
    notPem.close();

    // missing.pem is never written, and not.pem exists but holds no certificate. Both refusals
    // must name the variable and the path, so the user knows which setting to correct and which
    // file it points to.
    for (const QString &file : {dir + "/missing.pem", dir + "/not.pem"}) {
        QProcessEnvironment env;
        env.insert("ZAV_CA_BUNDLE", file);
        const QString message = CaBundle::check(env);
        EXPECT_TRUE(message.contains("ZAV_CA_BUNDLE")) << file.toStdString();
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
    }
}
