#include "print/DocumentDownloader.h"
#include "FakeMessageBox.h"
#include "FakeQuitGate.h"
#include "FakeScheduler.h"
#include "print/LocalClock.h"
#include "print/ModalMessageBox.h"
#include "NamedRows.h"
#include "print/PrintHandoff.h"
#include "desktop/ProcessStarter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

namespace {
// Stands in for the viewer: records its argument count, its working directory, whether the document
// was there when it started, and every argument, each ended by a NUL byte.
const QByteArray recordingViewer = R"sh(#!/bin/sh
out="$(dirname "$0")/viewer-calls"
{
    printf '%s\0' "$#"
    printf '%s\0' "$(pwd)"
    if [ -f "$1" ]; then printf 'present\0'; else printf 'missing\0'; fi
    for arg in "$@"; do printf '%s\0' "$arg"; done
} > "$out.tmp"
mv "$out.tmp" "$out"
)sh";

// Stands in for the program a viewer script hands the document to: the desktop's opener behind the
// shipped script, mupdf behind the demo's.
const QByteArray recordingOpener = R"sh(#!/bin/sh
{
    printf '%s\0' "$#"
    for arg in "$@"; do printf '%s\0' "$arg"; done
} > "$OPENER_CALLS"
)sh";

bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

QStringList waitForCalls(const QString &path, int timeoutMs = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QStringList fields = QString::fromUtf8(file.readAll()).split(QChar(0));
            fields.removeLast(); // after the last NUL
            return fields;
        }
        QThread::msleep(50);
    }
    return {};
}

class WritingDownloader : public DocumentDownloader
{
public:
    void start(const QString &, const QString &targetPath, Done done) override
    {
        QFile file(targetPath);
        if (!file.open(QIODevice::WriteOnly))
            return done({Outcome::LocalError, file.errorString()});
        file.write("%PDF-1.4");
        done({Outcome::Downloaded, {}});
    }
    void cancel() override {}
};

class PrintHandoffViewerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = QStringLiteral(ZAV_TEST_WORK_DIR "/handoff-%1").arg(QCoreApplication::applicationPid());
        QDir(m_root).removeRecursively();
        // Blanks, quotes and shell characters in the folder, so any quoting or shell on the way shows.
        m_folder = m_root + "/app 'one' \"two\" $HOME;`x` & (y)/";
        m_elsewhere = m_root + "/current";
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_TRUE(QDir().mkpath(m_elsewhere));
        m_previousCurrent = QDir::currentPath();
        QDir::setCurrent(m_elsewhere);
    }
    void TearDown() override
    {
        EXPECT_TRUE(messages.messages.empty()) << "the hand-off showed a message";
        QDir::setCurrent(m_previousCurrent);
        QDir(m_root).removeRecursively();
    }

    QString m_root;
    QString m_folder;
    QString m_elsewhere;
    QString m_previousCurrent;
    FakeScheduler scheduler;
    FakeQuitGate quitGate{scheduler};
    WritingDownloader downloader;
    DetachedProcessStarter starter;
    FakeMessageBox messages;
    SystemLocalClock clock;
};
} // namespace

TEST_F(PrintHandoffViewerTest, ViewerGetsTheFullPathAsItsOneArgumentUnchanged)
{
    ASSERT_TRUE(writeScript(m_folder + "pdf", recordingViewer));
    PrintHandoff handoff(scheduler, quitGate, downloader, starter, messages, clock, m_folder);
    const QString name = QStringLiteral("it's $USER; `id` & $(touch pwned) 'q'.pdf");

    handoff.printRequested("http://print.test/doc.pdf", name);
    scheduler.advance(500);

    const QStringList calls = waitForCalls(m_folder + "viewer-calls");
    ASSERT_EQ(calls.size(), 4) << calls.join(" | ").toStdString();
    EXPECT_EQ(calls[0], "1");
    EXPECT_EQ(QDir(calls[1]).canonicalPath(), QDir(m_elsewhere).canonicalPath());
    EXPECT_EQ(calls[2], "present");
    EXPECT_EQ(calls[3], m_folder + name);
    EXPECT_FALSE(QFile::exists(m_elsewhere + "/pwned"));
    EXPECT_FALSE(QFile::exists(m_folder + "pwned"));

    scheduler.advance(10000);
    EXPECT_FALSE(QFile::exists(m_folder + name));
}

TEST_F(PrintHandoffViewerTest, MissingViewerStillLetsTheFileBeDeleted)
{
    PrintHandoff handoff(scheduler, quitGate, downloader, starter, messages, clock, m_folder);
    handoff.printRequested("http://print.test/doc-42.pdf", "doc-42.pdf");
    scheduler.advance(500);
    EXPECT_TRUE(QFile::exists(m_folder + "doc-42.pdf"));
    scheduler.advance(10000);
    EXPECT_FALSE(QFile::exists(m_folder + "doc-42.pdf"));
}

struct ViewerScript
{
    const char *name;
    const char *path; // from the source folder
    const char *opener;
};

void PrintTo(const ViewerScript &script, std::ostream *os)
{
    *os << script.path;
}

struct ViewerScriptCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    QStringList openerGets; // empty: the opener is not run
};

void PrintTo(const ViewerScriptCase &c, std::ostream *os)
{
    *os << c.name;
}

class ViewerScripts : public PrintHandoffViewerTest,
                      public testing::WithParamInterface<std::tuple<ViewerScript, ViewerScriptCase>>
{
};

TEST_P(ViewerScripts, HandItsOneArgumentToTheirOpener)
{
    const auto &[script, viewerCase] = GetParam();
    const std::string what = std::string(script.path) + ": " + viewerCase.name;
    const QString bin = m_root + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(writeScript(bin + "/" + script.opener, recordingOpener));
    const QString calls = m_root + "/opener-calls";

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin + ":" + env.value("PATH"));
    env.insert("OPENER_CALLS", calls);
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(ZAV_SOURCE_DIR "/") + script.path, viewerCase.arguments);
    ASSERT_TRUE(viewer.waitForFinished(20000)) << what;
    EXPECT_EQ(viewer.exitCode(), viewerCase.exitCode) << what;

    if (viewerCase.openerGets.isEmpty()) {
        EXPECT_FALSE(QFile::exists(calls)) << what;
    } else {
        EXPECT_EQ(waitForCalls(calls), QStringList{QString::number(viewerCase.openerGets.size())} + viewerCase.openerGets)
            << what;
    }
    EXPECT_FALSE(QFile::exists(m_elsewhere + "/pwned")) << what;
}

// The shipped script, and the demo folder's, which names its viewer instead of asking the desktop.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerScripts,
    testing::Combine(
        testing::Values(ViewerScript{"shipped", "launcher/print/pdf", "xdg-open"},
                        ViewerScript{"demo", "demo/pdf", "mupdf"}),
        testing::Values(
            ViewerScriptCase{"plain path", {"/opt/zav/doc-42.pdf"}, 0, {"/opt/zav/doc-42.pdf"}},
            ViewerScriptCase{"shell characters", {"/opt/a b/it's $(touch pwned) `x` \"q\".pdf"}, 0,
                             {"/opt/a b/it's $(touch pwned) `x` \"q\".pdf"}},
            ViewerScriptCase{"leading dash is not an option", {"-v.pdf"}, 0, {"./-v.pdf"}},
            ViewerScriptCase{"no argument", {}, 2, {}},
            ViewerScriptCase{"two arguments", {"a.pdf", "b.pdf"}, 2, {}})),
    NamedRows());
