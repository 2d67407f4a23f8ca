#include "TestFiles.h"
#include "rollout/ReportQueue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
QByteArray event(int n)
{
    return "{\"n\":" + QByteArray::number(n) + "}";
}

QList<QByteArray> events(int from, int to)
{
    QList<QByteArray> list;
    for (int n = from; n <= to; ++n)
        list << event(n);
    return list;
}
} // namespace

TEST(ReportQueue, KeepsTheNewestTwentyOldestFirst)
{
    const QString path = freshWorkFolder("report-queue") + "/report-queue";
    ReportQueue queue(path);
    for (int n = 1; n <= 23; ++n)
        ASSERT_TRUE(queue.add(event(n)));
    EXPECT_EQ(queue.events(), events(4, 23));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ReportQueue, DropsWhatWasTakenAndGoesWhenEmpty)
{
    const QString path = freshWorkFolder("report-queue-drop") + "/report-queue";
    ReportQueue queue(path);
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(queue.add(event(n)));
    ASSERT_TRUE(queue.dropOldest(2));
    EXPECT_EQ(queue.events(), events(3, 3));
    ASSERT_TRUE(queue.dropOldest(1));
    EXPECT_TRUE(queue.events().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// A file cut or written by hand: only whole events count.
TEST(ReportQueue, LeavesOutLinesThatAreNoEvent)
{
    const QString path = freshWorkFolder("report-queue-mixed") + "/report-queue";
    ASSERT_TRUE(writeFile(path, "{\"n\":1}\ngarbage\n\n{\"n\":2"));
    EXPECT_EQ(ReportQueue(path).events(), events(1, 1));
}
