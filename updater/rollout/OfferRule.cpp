/*
 * Decides whether this desk is offered a published version, and says why. decide() asks in a fixed
 * order and the first answer ends it: the policy's pin, its blocked versions, then the manifest's
 * rollout share. Only that last part can be skipped by "--now", and only there does the desk's
 * bucket count. Versions are compared as pairs of numbers where both can be read.
 */
#include "rollout/OfferRule.h"

#include "rollout/DeskBucket.h"

#include <QRegularExpression>

#include <cstring>
#include <utility>

namespace {
struct Version
{
    qulonglong major = 0;
    qulonglong minor = 0;
};

// "M.N" with decimal numbers; anything else is no version to compare.
std::optional<Version> readVersion(const QString &text)
{
    // At most 9 digits a part, so the conversion to a number cannot overflow. "1.4" is read;
    // "1.4.2", "v1.4" and "1" are not.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})\\.([0-9]{1,9})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return Version{match.captured(1).toULongLong(), match.captured(2).toULongLong()};
}

// Compared as numbers, "1.04" and "1.4" are the same version. When either side is not of that
// form, only identical text counts as the same.
bool sameVersion(const QString &a, const QString &b)
{
    const auto va = readVersion(a);
    const auto vb = readVersion(b);
    if (va && vb)
        return va->major == vb->major && va->minor == vb->minor;
    return a == b;
}

// The minor part decides only between equal majors, and as a number: 1.9 is lower than 1.10, which
// a comparison of text would turn round.
bool lower(const Version &a, const Version &b)
{
    return a.major < b.major || (a.major == b.major && a.minor < b.minor);
}
} // namespace

OfferRule::Phase OfferRule::phaseFromArguments(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--now") == 0)
            return Phase::Skipped;
    }
    return Phase::Honoured;
}

OfferRule::Share OfferRule::readShare(const std::optional<QString> &member)
{
    Share share;
    // An absent member leaves the defaults: open to everyone, 100 percent.
    if (!member)
        return share;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString text = member->trimmed();
    // The pattern is tested first, so toInt sees one to three digits and cannot fail. "0", "25"
    // and "100" pass; "101", "-5", "25%" and an empty text are invalid.
    if (!digits.match(text).hasMatch() || text.toInt() > 100) {
        share.kind = Share::Kind::Invalid;
        share.percent = 0;
        return share;
    }
    share.kind = Share::Kind::Percent;
    share.percent = text.toInt();
    return share;
}

OfferRule::OfferRule(QString pinned, QStringList blocked, std::optional<int> bucket, Phase phase)
    : m_pinned(std::move(pinned)), m_blocked(std::move(blocked)), m_bucket(bucket), m_phase(phase)
{
}

OfferRule::Decision OfferRule::decide(const QString &offered, const QString &installed,
                                      const std::optional<QString> &rollout) const
{
    // A matching pin is no offer by itself: the version must still pass the block list and the
    // rollout below.
    if (!m_pinned.isEmpty()) {
        const auto pin = readVersion(m_pinned);
        // The administrator meant to hold the desks: a pin we cannot read holds them where they are.
        if (!pin)
            return {false, QStringLiteral("the policy's pin=%1 is not a version like 1.4: no version is offered")
                               .arg(m_pinned)};
        if (!sameVersion(offered, m_pinned))
            return {false, QStringLiteral("the policy pins version %1: %2 is not offered").arg(m_pinned, offered)};
        // An installed version that cannot be read has no order against the pin, so the downgrade
        // test is left out and the pinned version goes on to the next checks.
        const auto here = readVersion(installed);
        if (here && lower(*pin, *here))
            return {false, QStringLiteral("the policy pins version %1, lower than the installed %2: not a downgrade, "
                                          "nothing happens")
                               .arg(m_pinned, installed)};
    }
    for (const QString &blocked : m_blocked) {
        if (sameVersion(offered, blocked))
            return {false, QStringLiteral("version %1 is blocked by the policy: not offered").arg(offered)};
    }

    const Share share = readShare(rollout);
    switch (share.kind) {
    case Share::Kind::Everyone:
        return {true, QStringLiteral("no phased release: every desk takes %1").arg(offered)};
    case Share::Kind::Invalid:
        return {false, QStringLiteral("the manifest's rollout \"%1\" is not a share from 0 to 100: no desk takes %2")
                           .arg(rollout.value_or(QString()), offered)};
    case Share::Kind::Percent:
        break;
    }
    // Placed after the invalid case, so "--now" does not open a release whose share cannot be
    // read. It does open one at 0 percent.
    if (m_phase == Phase::Skipped)
        return {true, QStringLiteral("rollout %1%: skipped by --now, %2 is offered").arg(share.percent).arg(offered)};
    // Answered before the bucket is looked at, so that a desk without an id takes a release open
    // to all.
    if (share.percent == 100)
        return {true, QStringLiteral("rollout 100%: every desk takes %1").arg(offered)};
    if (!m_bucket)
        return {false, QStringLiteral("rollout %1%: this desk has no id, so it waits until %2 is open to every desk")
                           .arg(share.percent)
                           .arg(offered)};
    // At 25 percent the limit is 25 * 100 = 2500: bucket 2499 is offered the version, bucket 2500
    // is not. At 0 percent no bucket is below the limit.
    if (DeskBucket::isWithin(*m_bucket, share.percent))
        return {true, QStringLiteral("rollout %1%: this desk (bucket %2 of %3) is within it, %4 is offered")
                          .arg(share.percent)
                          .arg(*m_bucket)
                          .arg(DeskBucket::count)
                          .arg(offered)};
    return {false, QStringLiteral("rollout %1%: this desk (bucket %2 of %3) is not within it yet, %4 is not offered")
                       .arg(share.percent)
                       .arg(*m_bucket)
                       .arg(DeskBucket::count)
                       .arg(offered)};
}
