// The real launcher when a portal page calls window.print(): the page is printed to PDF into the program
// folder and handed to the folder's viewer, which gets that one file; a second call while the first is
// printing gives no second document; the file goes again seconds later.
#include "PortalWindowTest.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "Waiting.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Twenty printed pages, the first and the last with words of their own; the page prints twice at once
// and tells the server when (its own clock, which the viewer's shares).
QString printingPage()
{
    QString body = QStringLiteral("<!doctype html><title>Printing page</title>"
                                  "<style>.sheet { page-break-after: always; font-size: 20px }</style>");
    for (int sheet = 1; sheet <= 20; ++sheet) {
        const QString words = sheet == 1 ? QStringLiteral("Quillfeather opening report")
                              : sheet == 20 ? QStringLiteral("Zebrawood closing summary")
                                            : QStringLiteral("Sheet %1 of the report").arg(sheet);
        body += QStringLiteral("<div class=\"sheet\"><h1>%1</h1><p>%2</p></div>")
                    .arg(words, QStringLiteral("Lorem ipsum dolor sit amet. ").repeated(40));
    }
    body += QStringLiteral("<script>window.addEventListener('load', () => {"
                           "  fetch('/beacon/print-called?at=' + Date.now());"
                           "  window.print();"
                           // A second call in the same task never leaves the engine; the next task's does,
                           // while the first PDF is still being made.
                           "  setTimeout(() => { window.print(); fetch('/beacon/second-print-called'); }, 0);"
                           "});</script>");
    return body;
}

// Records each call (when, how many arguments, each argument) and keeps a copy of the document, which
// the launcher deletes seconds later.
const QByteArray copyingViewer = "#!/bin/sh\n"
                                 "dir=\"$(dirname \"$0\")\"\n"
                                 "n=$(ls \"$dir\"/printed-*.pdf 2>/dev/null | wc -l)\n"
                                 "cp \"$1\" \"$dir/printed-$n.pdf\"\n"
                                 "{ echo \"at=$(date +%s%3N)\"; echo \"argc=$#\";\n"
                                 "  for a in \"$@\"; do echo \"arg=$a\"; done; echo end; } >>\"$dir/pdf-calls.log\"\n";

QString commandOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class LauncherPagePrintTest : public PortalWindowTest
{
protected:
    LauncherPagePrintTest() : PortalWindowTest(QStringLiteral("launcher-page-print")) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPortalWith(htmlPage(printingPage()), 204));
        ASSERT_TRUE(run.writeProgram("pdf", copyingViewer));
    }

    QString calledAt() const
    {
        for (const QString &path : portal->requestedPaths()) {
            if (path.startsWith("/beacon/print-called?at="))
                return path.section('=', 1);
        }
        return {};
    }
};

TEST_F(LauncherPagePrintTest, WindowPrintHandsThePagesPdfToTheViewerOnceWhileItPrints)
{
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitUntil(60000, [&] { return portal->requestedPaths().contains("/beacon/second-print-called"); }))
        << portal->requestedPaths().join(' ').toStdString();
    ASSERT_TRUE(waitUntil(30000, [&] { return run.readFile("pdf-calls.log").contains("end\n"); }))
        << run.readFile("zav.log").toStdString();

    const QString document = run.folder() + "page-print.pdf";
    const QString calls = QString::fromUtf8(run.readFile("pdf-calls.log"));
    EXPECT_EQ(calls.section('\n', 1), "argc=1\narg=" + document + "\nend\n");
    const qint64 latencyMs = calls.section('\n', 0, 0).section('=', 1).toLongLong() - calledAt().toLongLong();
    std::cout << "[ figures ] window.print() of 20 pages to the viewer's start: " << latencyMs << " ms" << std::endl;
    EXPECT_GT(latencyMs, 0);
    EXPECT_LT(latencyMs, 20000);

    // The document the viewer got is the page, all of it.
    const QString copy = run.folder() + "printed-0.pdf";
    const QString text = commandOutput("pdftotext", {copy, "-"});
    EXPECT_TRUE(text.contains("Quillfeather opening report")) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains("Zebrawood closing summary")) << text.right(2000).toStdString();
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(commandOutput("pdfinfo", {copy}));
    EXPECT_GE(pages.captured(1).toInt(), 20);

    // The second call came while the first was printing: ignored, and no second document follows.
    const QByteArray log = run.readFile("zav.log");
    EXPECT_EQ(log.count("already printing, this request is ignored"), 1) << log.toStdString();
    ASSERT_TRUE(waitUntil(40000, [&] { return !QFile::exists(document); })) << "the document was never deleted";
    EXPECT_EQ(run.readFile("pdf-calls.log").count("argc="), 1) << run.readFile("pdf-calls.log").toStdString();
}

} // namespace
