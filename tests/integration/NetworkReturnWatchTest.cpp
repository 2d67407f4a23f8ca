#include "offline/NetworkReturnWatch.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

// The watch over the real kernel and Qt's real network information, in a network namespace of the
// test's own where a default route comes and goes as when a laptop joins and leaves a network. The
// test runs itself again inside `unshare -rn` (a user and network namespace: no root needed, the
// host's network is left alone); as root only `unshare -n`, which also works in a chroot, where the
// kernel refuses new user namespaces.
namespace {

const char *insideVariable = "ZAV_NETWORK_WATCH_NAMESPACE";

bool runIp(const QStringList &arguments)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// Inside the namespace, which starts with a loopback interface alone: offline.
void watchTheRouteComeAndGo()
{
    int argc = 1;
    char name[] = "network-watch";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // A wired link (a veth pair: the namespace may not have the dummy driver) with an address, no route.
    ASSERT_TRUE(runIp({"link", "set", "lo", "up"}));
    ASSERT_TRUE(runIp({"link", "add", "wire0", "type", "veth", "peer", "name", "wire1"}));
    ASSERT_TRUE(runIp({"addr", "add", "10.9.9.1/24", "dev", "wire0"}));
    ASSERT_TRUE(runIp({"link", "set", "wire0", "up"}));
    ASSERT_TRUE(runIp({"link", "set", "wire1", "up"}));

    int backs = 0;
    NetworkReturnWatch watch([&] { ++backs; });
    processEventsUntil(1000, [] { return false; });
    EXPECT_EQ(backs, 0) << "online without a route";

    ASSERT_TRUE(runIp({"route", "add", "default", "via", "10.9.9.2"}));
    EXPECT_TRUE(processEventsUntil(10000, [&] { return backs == 1; })) << "the route came, no report: " << backs;

    // Gone and back again: one report for each return, none for the loss.
    ASSERT_TRUE(runIp({"route", "del", "default"}));
    processEventsUntil(1500, [] { return false; });
    EXPECT_EQ(backs, 1);
    ASSERT_TRUE(runIp({"route", "add", "default", "via", "10.9.9.2"}));
    EXPECT_TRUE(processEventsUntil(10000, [&] { return backs == 2; })) << "the second return, no report: " << backs;
    processEventsUntil(1000, [] { return false; });
    EXPECT_EQ(backs, 2);
}

TEST(NetworkReturnWatch, ReportsEachReturnOfTheNetwork)
{
    if (qEnvironmentVariableIsSet(insideVariable)) {
        watchTheRouteComeAndGo();
        return;
    }
    // Some containers forbid new namespaces; the route watch then cannot be tried here.
    const QString namespaces = ::geteuid() == 0 ? QStringLiteral("-n") : QStringLiteral("-rn");
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("unshare"), {namespaces, "true"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "no network namespace here: " << probe.readAll().toStdString();

    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess inside;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(insideVariable, "1");
    inside.setProcessEnvironment(environment);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    inside.start(QStringLiteral("unshare"),
                 {namespaces, self, QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(inside.waitForFinished(60000)) << "still running";
    const QString output = QString::fromLocal8Bit(inside.readAll());
    EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
