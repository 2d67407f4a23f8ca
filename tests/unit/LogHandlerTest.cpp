/*
 * Checks the log line's text first through format alone, then through the installed handler by
 * reading back the file it wrote. The second test needs install and the filter rules in place
 * before it logs.
 */
#include "log/LogCategories.h"
#include "log/LogHandler.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>

TEST(LogHandler, FormatsLinesAsTheInstallScriptDoesAndRedactsThem)
{
    const QString line = QString::fromUtf8(LogHandler::format(
        "update", 4242, "update.download", QtWarningMsg, "download failed: http://u:p@h.example.com/u.zip?k=v\nnext"));
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d update\[4242\]: update\.download: warning: )")
                    .match(line)
                    .hasMatch())
        << line.toStdString();
    // The login and the query each become an ellipsis, and the line break becomes a blank, so one
    // message stays one line.
    EXPECT_TRUE(line.endsWith("download failed: http://…@h.example.com/u.zip?… next")) << line.toStdString();
}

// Installed, the handler writes what the categories' rules let through, and only that, to the file.
TEST(LogHandler, WritesWhatTheLoggingRulesLetThrough)
{
    const QString path = freshWorkFolder("loghandler") + "/update.log";
    LogHandler::install("update", path);
    // The rule names one category and one level, so update.check loses its info lines but keeps
    // its warnings, and update.download is untouched.
    QLoggingCategory::setFilterRules("update.check.info=false");
    qCInfo(logUpdateCheck) << "quiet check";
    qCInfo(logDownload) << "loud download";
    qCWarning(logUpdateCheck) << "check warning";
    const QString text = QString::fromUtf8(readFile(path));
    EXPECT_FALSE(text.contains("quiet check")) << text.toStdString();
    EXPECT_TRUE(text.contains("update.download: info: loud download")) << text.toStdString();
    EXPECT_TRUE(text.contains("update.check: warning: check warning")) << text.toStdString();
}
