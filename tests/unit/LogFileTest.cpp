#include "log/LogFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

TEST(LogFile, RotatesOnceAndKeepsEachFileUnderTheLimit)
{
    const QString path = freshWorkFolder("logfile") + "/zav.log";
    LogFile log(path);
    const QByteArray line = QByteArray(199, 'x'); // 200 bytes with its newline
    // Three megabytes of lines: the file is moved aside more than once, and only one older file is kept.
    for (int i = 0; i < 3 * 1024 * 1024 / 200; ++i) {
        ASSERT_TRUE(log.append(line));
        ASSERT_LT(QFileInfo(path).size(), 1024 * 1024);
    }
    EXPECT_GE(QFileInfo(path + ".1").size(), 1024 * 1024 - 200);
    EXPECT_LT(QFileInfo(path + ".1").size(), 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(path + ".2"));
    EXPECT_TRUE(readFile(path).endsWith(line + "\n"));
}

TEST(LogFile, ALineLongerThanTheLimitIsCut)
{
    const QString path = freshWorkFolder("logfile") + "/update.log";
    LogFile log(path, 1000);
    ASSERT_TRUE(log.append(QByteArray(5000, 'y')));
    EXPECT_EQ(QFileInfo(path).size(), 1000);
}

// The install script appends to update.log with the shell's >>: its lines and ours stay whole, in order.
TEST(LogFile, SharesItsFileWithTheInstallScript)
{
    const QString path = freshWorkFolder("logfile") + "/update.log";
    LogFile log(path);
    ASSERT_TRUE(log.append("updater: first"));
    ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", "printf 'unzip.sh: between\\n' >>\"$0\"", path}), 0);
    ASSERT_TRUE(log.append("updater: last"));
    EXPECT_EQ(readFile(path), "updater: first\nunzip.sh: between\nupdater: last\n");
}

TEST(LogFile, AFolderItCannotWriteIsNoFailureOfTheProgram)
{
    LogFile log(freshWorkFolder("logfile") + "/missing/zav.log");
    EXPECT_FALSE(log.append("nowhere"));
}
