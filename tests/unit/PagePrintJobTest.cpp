/*
 * Runs PagePrintJob against a real folder and records what it hands off. begin() gives a non-zero
 * number for a print, or 0 while another is running, and finished() or abandon() must bring that
 * number back to end it. A document is written to page-print.pdf and then handed off; an ending
 * without one hands off nothing. Either way the job must be free for the next begin().
 */
#include "pageprint/PagePrintJob.h"
#include "print/WrittenDocumentHandoff.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class RecordingHandoff : public WrittenDocumentHandoff
{
public:
    void documentWritten(const QString &path) override
    {
        // The file is read during the call, so the content recorded is what was on disk at the
        // moment of handing off. The marker text keeps an unreadable file apart from an empty one.
        QFile file(path);
        paths.push_back(path);
        contents.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    std::vector<QString> paths;
    std::vector<QByteArray> contents;
};

const QByteArray pdf = "%PDF-1.4\n% the page\n%%EOF\n";

class PagePrintJobTest : public testing::Test
{
protected:
    // Must stay above the job: members are built in the order of declaration, and the job takes
    // both the folder and the handoff.
    QString folder = freshWorkFolder(QStringLiteral("page-print")) + "/";
    RecordingHandoff handoff;
    PagePrintJob job{handoff, folder};
};

TEST_F(PagePrintJobTest, ThePagesPdfIsWrittenIntoTheProgramFolderAndHandedOff)
{
    const int print = job.begin();
    ASSERT_NE(print, 0);
    EXPECT_TRUE(job.isPrinting());
    job.finished(print, pdf);
    EXPECT_FALSE(job.isPrinting());
    EXPECT_EQ(handoff.paths, (std::vector<QString>{folder + "page-print.pdf"}));
    EXPECT_EQ(handoff.contents, (std::vector<QByteArray>{pdf}));
}

TEST_F(PagePrintJobTest, ACallWhilePrintingIsIgnoredAndTheNextAfterItPrints)
{
    const int first = job.begin();
    ASSERT_NE(first, 0);
    EXPECT_EQ(job.begin(), 0);
    EXPECT_EQ(job.begin(), 0);
    job.finished(first, pdf);
    // A second answer for the same print (there is none to give) hands off nothing more.
    job.finished(first, "%PDF-again");
    EXPECT_EQ(handoff.paths.size(), 1u);

    const int second = job.begin();
    ASSERT_NE(second, 0);
    job.finished(second, "%PDF-1.4 second");
    EXPECT_EQ(handoff.contents, (std::vector<QByteArray>{pdf, "%PDF-1.4 second"}));
}

struct FailedEnd
{
    std::string name;
    // Gets the folder as well, so that a row can spoil it before ending the print.
    std::function<void(PagePrintJob &job, int print, const QString &folder)> end;
};

// Takes the parameter through WithParamInterface because PagePrintJobTest already brings in
// testing::Test.
class PagePrintJobFailureTest : public PagePrintJobTest, public testing::WithParamInterface<FailedEnd>
{
};

// However a print ends without a document, nothing is handed off and the next call prints.
TEST_P(PagePrintJobFailureTest, NothingIsHandedOffAndTheNextCallPrints)
{
    const int print = job.begin();
    ASSERT_NE(print, 0);
    GetParam().end(job, print, folder);
    EXPECT_TRUE(handoff.paths.empty());
    EXPECT_FALSE(QFile::exists(folder + "page-print.pdf"));
    EXPECT_FALSE(job.isPrinting());

    // Gives back the write permission that the last row takes away; without it the next print
    // could not write its file.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int next = job.begin();
    ASSERT_NE(next, 0);
    // A late answer for the print before counts for nothing; this print's own does.
    job.finished(print, "%PDF-late");
    EXPECT_TRUE(job.isPrinting());
    job.finished(next, pdf);
    EXPECT_EQ(handoff.contents, (std::vector<QByteArray>{pdf}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PagePrintJobFailureTest,
    testing::Values(FailedEnd{"the engine made no PDF", [](PagePrintJob &job, int print, const QString &) { job.finished(print, {}); }},
                    FailedEnd{"the page went away", [](PagePrintJob &job, int print, const QString &) { job.abandon(print); }},
                    FailedEnd{"the folder cannot be written",
                              [](PagePrintJob &job, int print, const QString &folder) {
                                  // Takes away writing but keeps the execute permission, without
                                  // which the folder could not be entered.
                                  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                                  // As root every folder is writable: a folder in the file's place then.
                                  QDir().mkpath(folder + "page-print.pdf/inside");
                                  job.finished(print, pdf);
                                  // Clears the blocking folder, so that the check for a leftover
                                  // file holds and the next print can use the name.
                                  QDir(folder + "page-print.pdf").removeRecursively();
                              }}),
    NamedRows());

} // namespace
