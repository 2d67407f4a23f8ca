#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether a version the manifest publishes is offered on this desk, once the check found it new and
// not failed here: the administrator's pin and block, then the release's phase. Each refusal comes
// with its reason, for the log.
class OfferRule
{
public:
    // A support call's "update --now" skips the phase, nothing else.
    enum class Phase { Honoured, Skipped };
    // Skipped when the program's arguments hold "--now".
    static Phase phaseFromArguments(int argc, char *argv[]);

    // The manifest's "rollout": the share of desks the version is open to now.
    struct Share
    {
        enum class Kind { Everyone, Percent, Invalid };
        Kind kind = Kind::Everyone;
        int percent = 100;
    };
    // Absent: every desk. Digits (as a string or a JSON number) from 0 to 100: that share. Anything
    // else: invalid, which no desk takes.
    static Share readShare(const std::optional<QString> &member);

    struct Decision
    {
        bool offered = false;
        QString reason; // why, for the log
    };

    OfferRule() = default;
    // pinned, blocked: as the policy has them. bucket: this desk's (DeskBucket); none when the desk
    // has no id, which then takes a release only once it is open to every desk.
    OfferRule(QString pinned, QStringList blocked, std::optional<int> bucket, Phase phase);

    // offered: the manifest's version, already known to differ from installed.
    Decision decide(const QString &offered, const QString &installed, const std::optional<QString> &rollout) const;

private:
    QString m_pinned;
    QStringList m_blocked;
    std::optional<int> m_bucket;
    Phase m_phase = Phase::Honoured;
};
