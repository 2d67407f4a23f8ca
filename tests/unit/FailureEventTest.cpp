/*
 * Feeds FailureEvent fixed values and reads its toJson() back with Qt's own parser, so most checks
 * rest on the decoded fields and not on key order or spacing. The first test fixes the whole
 * object, the second sends JSON syntax through a version.
 */
#include "rollout/FailureEvent.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

TEST(FailureEvent, IsOneLineOfTheSixFieldsAndNothingElse)
{
    // One hour ahead of UTC, so 10:30:05 here must come out as 09:30:05Z.
    const QDateTime localTime(QDate(2026, 3, 1), QTime(10, 30, 5), QTimeZone(3600));
    const FailureEvent event("0123456789abcdef0123456789abcdef", "1.0", "1.1", FailureEvent::Outcome::RolledBack,
                             FailureEvent::Reason::TrialNotConfirmed, localTime);
    const QByteArray json = event.toJson();
    // An indented document would parse just as well, so this is checked on the raw bytes.
    EXPECT_FALSE(json.contains('\n'));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    // Comparing whole objects fails on an extra field as well as on a missing one.
    EXPECT_EQ(object, (QJsonObject{{"desk", "0123456789abcdef0123456789abcdef"},
                                   {"from", "1.0"},
                                   {"to", "1.1"},
                                   {"outcome", "rolled_back"},
                                   {"reason", "trial_not_confirmed"},
                                   {"time", "2026-03-01T09:30:05Z"}}));
}

// The text of a version comes from a manifest: whatever it holds stays inside its string.
TEST(FailureEvent, EscapesWhatItCarries)
{
    // Pasted in unescaped, this version would end its string after 1.1 and add a second desk
    // field, x.
    const FailureEvent event("d", "1.0", "1.1\",\"desk\":\"x", FailureEvent::Outcome::InstallFailed,
                             FailureEvent::Reason::InstallRefused, QDateTime::currentDateTimeUtc());
    const QJsonObject object = QJsonDocument::fromJson(event.toJson()).object();
    EXPECT_EQ(object.value("to").toString(), "1.1\",\"desk\":\"x");
    EXPECT_EQ(object.value("desk").toString(), "d");
    EXPECT_EQ(object.value("outcome").toString(), "install_failed");
    EXPECT_EQ(object.value("reason").toString(), "install_refused");
}
