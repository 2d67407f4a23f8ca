// A finished download's part file gets the first free name and never replaces a file; what a cut
// download leaves is removed.
#include "TestFiles.h"
#include "download/DownloadedFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(DownloadedFile, FinishedFileTakesTheFirstFreeNameAndReplacesNothing)
{
    const QString folder = freshWorkFolder(QStringLiteral("downloaded-file"));
    ASSERT_TRUE(writeFile(folder + "/report.pdf", "first"));
    ASSERT_TRUE(writeFile(folder + "/report (1).pdf", "second"));
    const QString part = folder + "/" + DownloadedFile::partName(7);
    EXPECT_TRUE(QFileInfo(part).fileName().startsWith(QLatin1Char('.'))) << "a part file is hidden";
    ASSERT_TRUE(writeFile(part, "third"));

    EXPECT_EQ(DownloadedFile::settle(part, folder, "report.pdf"), folder + "/report (2).pdf");
    EXPECT_EQ(readFile(folder + "/report.pdf"), "first");
    EXPECT_EQ(readFile(folder + "/report (1).pdf"), "second");
    EXPECT_EQ(readFile(folder + "/report (2).pdf"), "third");
    EXPECT_FALSE(QFile::exists(part));

    // A part file that is gone gives no name, and nothing new appears.
    EXPECT_EQ(DownloadedFile::settle(part, folder, "report.pdf"), QString());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(DownloadedFile, PartNamesDifferAndDiscardRemovesTheEnginesFileToo)
{
    EXPECT_NE(DownloadedFile::partName(1), DownloadedFile::partName(1));
    const QString folder = freshWorkFolder(QStringLiteral("downloaded-file-discard"));
    const QString part = folder + "/" + DownloadedFile::partName(3);
    ASSERT_TRUE(writeFile(part, "x"));
    ASSERT_TRUE(writeFile(part + ".download", "y"));
    ASSERT_TRUE(writeFile(folder + "/kept.txt", "z"));
    DownloadedFile::discard(part);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.txt"});
}

} // namespace
