#include "NamedRows.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

// Both programs, started from the program folder with one setting of the wrong form and no display:
// each must refuse to start, say on standard error which variable is wrong and end with status 2.
// (With a display they show the message in a box first: RefusedSettingProgramTest.)
namespace {

struct RefusalCase
{
    const char *name;
    const char *program;
    const char *variable;
    const char *value; // "@missing" and "@notpem" stand for files the test makes
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class SetupRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(SetupRefusal, ProgramEndsWithStatusTwoNamingTheVariable)
{
    const RefusalCase &c = GetParam();
    const QString work = freshWorkFolder(QStringLiteral("setup-refusal"));
    ASSERT_TRUE(writeFile(work + "/not.pem", "this is no certificate\n"));
    QString value = QString::fromUtf8(c.value);
    if (value == "@missing")
        value = work + "/missing.pem";
    else if (value == "@notpem")
        value = work + "/not.pem";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys()) {
        if (key.startsWith("ZAV_"))
            environment.remove(key);
    }
    // Every other setting is of the right form, so only the one under test can be refused.
    environment.insert("ZAV_PRIMARY_PORTAL_URL", "https://127.0.0.1:9");
    environment.insert("ZAV_MIRROR_PORTAL_URL_1", "https://127.0.0.1:9");
    environment.insert("ZAV_MIRROR_PORTAL_URL_2", "https://127.0.0.1:9");
    environment.insert("ZAV_EU_PORTAL_URL", "https://127.0.0.1:9");
    environment.insert("ZAV_INTL_PORTAL_URL", "https://127.0.0.1:9");
    environment.insert("ZAV_RUN_TYPE_URL", "https://127.0.0.1:9/run_type.txt");
    environment.insert("ZAV_PRINT_BASE_URL", "http://127.0.0.1:9/print/");
    environment.insert("ZAV_UPDATE_MANIFEST_URL", "http://127.0.0.1:9/upd.json");
    environment.insert("HOME", work);
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert(QString::fromLatin1(c.variable), value);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work);
    program.start(QStringLiteral(ZAV_APP_DIR "/") + c.program, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running: the setting was taken";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2) << errors.toStdString();
    EXPECT_TRUE(errors.contains(c.variable)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(value)) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetupRefusal,
    ::testing::Values(
        RefusalCase{"launcher_portal_base_with_path", "zav", "ZAV_PRIMARY_PORTAL_URL", "https://portal.example.com/x"},
        RefusalCase{"launcher_print_base_without_slash", "zav", "ZAV_PRINT_BASE_URL", "http://print.example.com"},
        RefusalCase{"launcher_missing_ca_bundle", "zav", "ZAV_CA_BUNDLE", "@missing"},
        RefusalCase{"launcher_ca_bundle_not_pem", "zav", "ZAV_CA_BUNDLE", "@notpem"},
        RefusalCase{"updater_manifest_of_another_name", "update", "ZAV_UPDATE_MANIFEST_URL",
                    "http://update.example.com/manifest.json"},
        RefusalCase{"updater_missing_ca_bundle", "update", "ZAV_CA_BUNDLE", "@missing"},
        RefusalCase{"updater_ca_bundle_not_pem", "update", "ZAV_CA_BUNDLE", "@notpem"},
        RefusalCase{"launcher_pac_address_of_another_scheme", "zav", "ZAV_PROXY_PAC_URL", "ftp://wpad.example.com/proxy.pac"},
        RefusalCase{"updater_pac_file_by_a_relative_path", "update", "ZAV_PROXY_PAC_URL", "file:proxy.pac"}),
    NamedRows());

} // namespace
