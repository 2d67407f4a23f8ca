// A real child started detached dumps its environment: what this program set for itself alone
// stays here, and the child sees the user's environment.
#include "NamedRows.h"
#include "desktop/OwnEnvironment.h"
#include "desktop/ProcessStarter.h"
#include "desktop/StartedProcess.h"
#include "Waiting.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The child's environment, NAME=value lines ended by NUL, written under a temporary name first.
QMap<QString, QString> childEnvironment(const QString &folder)
{
    const QString out = folder + QStringLiteral("/env");
    DetachedProcessStarter starter;
    starter.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("env -0 > \"$1.tmp\" && mv \"$1.tmp\" \"$1\""), QStringLiteral("sh"), out});
    QMap<QString, QString> result;
    if (!waitUntil(10000, [&] { return QFile::exists(out); }))
        return result;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\0')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            result.insert(QString::fromLocal8Bit(line.left(equals)), QString::fromLocal8Bit(line.mid(equals + 1)));
    }
    return result;
}

struct EnvironmentCase
{
    const char *name;
    const char *variable;
    std::optional<QByteArray> userValue; // before this program changed it; nullopt: unset
    QList<QByteArray> ownValues;         // set for this program alone, in order
    std::optional<QString> childValue;   // nullopt: absent in the child
};

void PrintTo(const EnvironmentCase &c, std::ostream *os)
{
    *os << c.name;
}

class DetachedProcessStarterTest : public testing::TestWithParam<EnvironmentCase>
{
};

TEST_P(DetachedProcessStarterTest, ChildGetsTheUsersEnvironment)
{
    const EnvironmentCase &row = GetParam();
    if (row.userValue)
        qputenv(row.variable, *row.userValue);
    else
        qunsetenv(row.variable);
    for (const QByteArray &value : row.ownValues)
        OwnEnvironment::set(row.variable, value);
    // This program keeps its own value.
    if (!row.ownValues.isEmpty())
        EXPECT_EQ(qgetenv(row.variable), row.ownValues.last());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QMap<QString, QString> child = childEnvironment(folder.path());
    ASSERT_TRUE(child.contains(QStringLiteral("PATH"))) << "no environment dump from the child";
    const QString name = QString::fromLatin1(row.variable);
    if (row.childValue) {
        ASSERT_TRUE(child.contains(name));
        EXPECT_EQ(child.value(name), *row.childValue);
    } else {
        EXPECT_FALSE(child.contains(name)) << child.value(name).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variables, DetachedProcessStarterTest,
    testing::Values(
        // The engine's variables, as the launcher sets them, on a user environment without them.
        EnvironmentCase{"EngineProcessPathAddedByUs", "QTWEBENGINEPROCESS_PATH", std::nullopt, {"/opt/zav/zav"}, std::nullopt},
        EnvironmentCase{"SandboxSwitchAddedByUs", "QTWEBENGINE_DISABLE_SANDBOX", std::nullopt, {"1"}, std::nullopt},
        // A value the user had set comes back to the child as the user set it, even after two changes.
        EnvironmentCase{"UsersOwnValueKept", "ZAV_TEST_ENGINE_SWITCH", QByteArray("user"), {"ours", "ours again"},
                        QStringLiteral("user")},
        EnvironmentCase{"UsersEmptyValueKept", "ZAV_TEST_EMPTY_SWITCH", QByteArray(""), {"1"}, QString()},
        // Anything this program did not claim passes as it is now.
        EnvironmentCase{"OtherVariablePassesThrough", "ZAV_TEST_PLAIN", QByteArray("plain value"), {},
                        QStringLiteral("plain value")}),
    NamedRows());

// A descriptor this program holds without close-on-exec (the engine's sockets and files are such) does
// not pass to the started program: a viewer left open would otherwise keep the engine's helper
// processes and files alive after the launcher has ended.
TEST(DetachedProcessStarterDescriptors, ChildGetsNoneOfThisProgramsOpenFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString held = folder.filePath(QStringLiteral("held-by-the-parent"));
    const QString out = folder.filePath(QStringLiteral("fds"));
    {
        QFile file(held);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const int descriptor = ::open(QFile::encodeName(held).constData(), O_RDONLY); // no O_CLOEXEC
    ASSERT_GE(descriptor, 3);
    ASSERT_EQ(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);

    DetachedProcessStarter starter;
    // The child lists where its descriptors lead; its own redirection of the list is one of them. (The
    // glob's own descriptor is gone by the time it is read, so the loop's status is not the verdict.)
    starter.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > \"$1.tmp\"; mv \"$1.tmp\" \"$1\""),
                   QStringLiteral("sh"), out});
    const bool listed = waitUntil(10000, [&] { return QFile::exists(out); });
    ::close(descriptor);
    ASSERT_TRUE(listed) << "no descriptor list from the child";
    QFile list(out);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QString targets = QString::fromLocal8Bit(list.readAll());
    EXPECT_TRUE(targets.contains(out + QStringLiteral(".tmp"))) << targets.toStdString();
    EXPECT_FALSE(targets.contains(held)) << targets.toStdString();
}

} // namespace

// The id returned names the started program itself (not the short-lived process in between), and the
// program's end is seen even though init, not this process, collects it.
TEST(DetachedProcessStarterId, NamesTheStartedProgramUntilItEnds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.path() + QStringLiteral("/pid");
    DetachedProcessStarter starter;
    const pid_t id = starter.startWithId(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\" && exec sleep 30"),
         QStringLiteral("sh"), out});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil(10000, [&] { return QFile::exists(out); }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed().toInt(), id);

    const StartedProcess process = StartedProcess::find(id);
    EXPECT_TRUE(process.isRunning());
    process.signal(SIGTERM);
    EXPECT_TRUE(waitUntil(10000, [&] { return !process.isRunning(); }));
    EXPECT_FALSE(StartedProcess::find(id).isRunning());
}

TEST(DetachedProcessStarterId, IsZeroWhenNothingCouldBeStarted)
{
    DetachedProcessStarter starter;
    EXPECT_EQ(starter.startWithId(QStringLiteral("no-such-program-anywhere")), 0);
}
