// Each program started with a setting of the wrong form: the message goes to standard error and, when
// there is a display, into an error box titled with the program's application name; the program ends
// with status 2 once the box is closed.
#include "NamedRows.h"
#include "Rendezvous.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct RefusedCase
{
    const char *name;
    const char *program;
    const char *variable;
    QString applicationName;
    bool display;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedSettingProgram : public ::testing::TestWithParam<RefusedCase>
{
protected:
    void start(const RefusedCase &c)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Valid everywhere but the one variable under test.
        const QString base = QStringLiteral("https://portal.example.test");
        for (const char *name : {"ZAV_PRIMARY_PORTAL_URL", "ZAV_MIRROR_PORTAL_URL_1", "ZAV_MIRROR_PORTAL_URL_2",
                                 "ZAV_EU_PORTAL_URL", "ZAV_INTL_PORTAL_URL"})
            environment.insert(name, base);
        environment.insert("ZAV_RUN_TYPE_URL", base + "/run_type.txt");
        environment.insert("ZAV_PRINT_BASE_URL", base + "/print/");
        environment.insert("ZAV_UPDATE_MANIFEST_URL", base + "/upd.json");
        environment.remove("ZAV_CA_BUNDLE");
        environment.insert(c.variable, "ftp://files.example.test");
        if (!c.display)
            environment.remove("DISPLAY");
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(ZAV_APP_DIR "/") + c.program, {});
        ASSERT_TRUE(m_process.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QProcess m_process;
};

TEST_P(RefusedSettingProgram, ShowsTheMessageAndEndsWithStatus2)
{
    const RefusedCase &c = GetParam();
    std::unique_ptr<XvfbServer> xvfb;
    if (c.display) {
        xvfb = std::make_unique<XvfbServer>(XvfbServer::WindowManager::Openbox);
        ASSERT_TRUE(xvfb->isRunning());
    }
    start(c);

    if (c.display) {
        TopLevelWindows windows;
        ASSERT_TRUE(windows.isOpen());
        const TopLevelWindows::WindowId box = windows.waitForViewable(c.applicationName, 30000);
        ASSERT_NE(box, 0u) << "no error box; windows: " << windows.allTitles().join(" | ").toStdString();
        // The box waits for the user.
        EXPECT_FALSE(m_process.waitForFinished(1000));
        windows.sendDeleteWindow(box);
    }
    ASSERT_TRUE(m_process.waitForFinished(15000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 2);
    const QString errors = QString::fromLocal8Bit(m_process.readAllStandardError());
    EXPECT_TRUE(errors.contains(QString::fromLatin1(c.variable) + " is \"ftp://files.example.test\""))
        << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RefusedSettingProgram,
    ::testing::Values(
        RefusedCase{"LauncherWithDisplay", "zav", "ZAV_EU_PORTAL_URL", Rendezvous::launcherApplicationName, true},
        RefusedCase{"LauncherWithoutDisplay", "zav", "ZAV_EU_PORTAL_URL", Rendezvous::launcherApplicationName, false},
        RefusedCase{"UpdaterWithDisplay", "update", "ZAV_UPDATE_MANIFEST_URL", Rendezvous::updaterApplicationName, true},
        RefusedCase{"UpdaterWithoutDisplay", "update", "ZAV_UPDATE_MANIFEST_URL", Rendezvous::updaterApplicationName,
                    false},
        RefusedCase{"UpdaterKeysWithoutDisplay", "update", "ZAV_UPDATE_PUBLIC_KEY", Rendezvous::updaterApplicationName,
                    false}),
    NamedRows());

} // namespace
