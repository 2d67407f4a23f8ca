#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What a desk tells the administrator's report address when an update did not stand: which desk,
// from and to which version, how it ended and why, and when. Nothing else: no user or host name, no
// path.
class FailureEvent
{
public:
    enum class Outcome { RolledBack, InstallFailed };
    // What the updater saw; the codes are fixed, for the administrator's tools (see README).
    enum class Reason {
        LauncherEndedEarly,       // the new launcher ended before it showed a page
        TrialNotConfirmed,        // it showed no page by the end of its trial
        WindowClosedEarly,        // its user closed its window before any page showed
        RolledBackAtLauncherStart, // a launcher start after the trial's deadline put the previous version back
        InstallRefused,           // the install script ended without putting the package in place
    };

    FailureEvent(QString desk, QString from, QString to, Outcome outcome, Reason reason, QDateTime time);

    static QString outcomeCode(Outcome outcome);
    static QString reasonCode(Reason reason);

    // One JSON object on one line: {"desk", "from", "to", "outcome", "reason", "time" (UTC, ISO 8601)}.
    QByteArray toJson() const;

private:
    QString m_desk;
    QString m_from;
    QString m_to;
    Outcome m_outcome;
    Reason m_reason;
    QDateTime m_time;
};
