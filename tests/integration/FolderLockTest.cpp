// The folder lock between real processes: a child process holds it, the test process tries.
#include "desktop/FolderLock.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that takes the lock, says so through a pipe, and holds it for holdMs (or until it is
// killed). Forked before any thread exists, so the child runs only this.
class LockHolder
{
public:
    LockHolder(const QString &lockFile, int holdMs)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const FolderLock lock(lockFile, 0);
            const char held = lock.outcome() == FolderLock::Outcome::Held ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            ::usleep(static_cast<useconds_t>(holdMs) * 1000);
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        m_holds = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool holds() const { return m_holds; }
    void killHard()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    bool m_holds = false;
};

class FolderLockTest : public ::testing::Test
{
protected:
    QString folder = freshWorkFolder(QStringLiteral("folder-lock"));
    QString lockFile = folder + QStringLiteral("/.zav.lock");
};

TEST_F(FolderLockTest, AFreeLockIsHeldUntilItsObjectEnds)
{
    {
        const FolderLock lock(lockFile, 0);
        EXPECT_EQ(lock.outcome(), FolderLock::Outcome::Held);
        // Within the process as well: the second try opens the file anew.
        EXPECT_EQ(FolderLock(lockFile, 0).outcome(), FolderLock::Outcome::Taken);
    }
    EXPECT_EQ(FolderLock(lockFile, 0).outcome(), FolderLock::Outcome::Held);
}

TEST_F(FolderLockTest, ALockOfAnotherProcessIsTakenAndKillingItFreesTheLock)
{
    LockHolder holder(lockFile, 60000);
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(FolderLock(lockFile, 0).outcome(), FolderLock::Outcome::Taken);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(FolderLock(lockFile, 300).outcome(), FolderLock::Outcome::Taken);
    EXPECT_GE(waited.elapsed(), 300);

    // kill -9: no cleanup runs, the file stays, and yet the lock is free.
    holder.killHard();
    EXPECT_TRUE(QFile::exists(lockFile));
    EXPECT_EQ(FolderLock(lockFile, 0).outcome(), FolderLock::Outcome::Held);
}

TEST_F(FolderLockTest, AWaitingStartGetsTheLockOnceItsHolderEnds)
{
    LockHolder holder(lockFile, 1000);
    ASSERT_TRUE(holder.holds());
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(FolderLock(lockFile, 10000).outcome(), FolderLock::Outcome::Held);
    EXPECT_GE(waited.elapsed(), 500);
    EXPECT_LT(waited.elapsed(), 9000);
}

TEST_F(FolderLockTest, LocksOfOtherFilesAndFoldersAreIndependent)
{
    LockHolder holder(lockFile, 60000);
    ASSERT_TRUE(holder.holds());
    const QString otherFolder = freshWorkFolder(QStringLiteral("folder-lock-other"));
    EXPECT_EQ(FolderLock(otherFolder + QStringLiteral("/.zav.lock"), 0).outcome(), FolderLock::Outcome::Held);
    EXPECT_EQ(FolderLock(folder + QStringLiteral("/.update.lock"), 0).outcome(), FolderLock::Outcome::Held);
}

TEST_F(FolderLockTest, AFolderThatCannotHoldTheFileIsUnusable)
{
    EXPECT_EQ(FolderLock(folder + QStringLiteral("/missing/.zav.lock"), 0).outcome(), FolderLock::Outcome::Unusable);
}

TEST_F(FolderLockTest, ALookSeesAHeldLockWithoutKeepingOrMakingIt)
{
    // Nobody holds a lock file that is not there, and the look does not make one.
    EXPECT_FALSE(FolderLock::isTaken(lockFile));
    EXPECT_FALSE(QFile::exists(lockFile));
    {
        LockHolder holder(lockFile, 60000);
        ASSERT_TRUE(holder.holds());
        EXPECT_TRUE(FolderLock::isTaken(lockFile));
        EXPECT_EQ(FolderLock(lockFile, 0).outcome(), FolderLock::Outcome::Taken) << "the look took the lock away";
    }
    EXPECT_FALSE(FolderLock::isTaken(lockFile));
    EXPECT_EQ(FolderLock(lockFile, 0).outcome(), FolderLock::Outcome::Held) << "the look kept the lock";
    {
        // Within the process as well: the look opens the file anew.
        const FolderLock lock(lockFile, 0);
        ASSERT_EQ(lock.outcome(), FolderLock::Outcome::Held);
        EXPECT_TRUE(FolderLock::isTaken(lockFile));
    }

    // The folder itself, as the install script locks it.
    EXPECT_FALSE(FolderLock::isTaken(folder));
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(FolderLock::isTaken(folder));
    ::close(fd);
    EXPECT_FALSE(FolderLock::isTaken(folder));
}

// Programs the holder starts do not inherit its lock.
TEST_F(FolderLockTest, AStartedProgramDoesNotKeepTheLock)
{
    pid_t child = 0;
    {
        const FolderLock lock(lockFile, 0);
        ASSERT_EQ(lock.outcome(), FolderLock::Outcome::Held);
        child = ::fork();
        if (child == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
    }
    EXPECT_EQ(FolderLock(lockFile, 2000).outcome(), FolderLock::Outcome::Held);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
