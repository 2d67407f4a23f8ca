/*
 * Holds one failed update as plain values and writes it as a compact JSON object. The outcome and
 * reason become fixed text codes, so renaming or reordering the enumerators leaves what the report
 * address receives unchanged.
 */
#include "rollout/FailureEvent.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <utility>

FailureEvent::FailureEvent(QString desk, QString from, QString to, Outcome outcome, Reason reason, QDateTime time)
    : m_desk(std::move(desk)),
      m_from(std::move(from)),
      m_to(std::move(to)),
      m_outcome(outcome),
      m_reason(reason),
      m_time(std::move(time))
{
}

QString FailureEvent::outcomeCode(Outcome outcome)
{
    switch (outcome) {
    case Outcome::RolledBack:
        return QStringLiteral("rolled_back");
    case Outcome::InstallFailed:
        return QStringLiteral("install_failed");
    }
    return {};
}

QString FailureEvent::reasonCode(Reason reason)
{
    // No default case, so that a compiler can warn when a new reason has no code here; the empty
    // string below is only for a value outside the enum.
    switch (reason) {
    case Reason::LauncherEndedEarly:
        return QStringLiteral("launcher_ended_early");
    case Reason::TrialNotConfirmed:
        return QStringLiteral("trial_not_confirmed");
    case Reason::WindowClosedEarly:
        return QStringLiteral("window_closed_early");
    case Reason::RolledBackAtLauncherStart:
        return QStringLiteral("rolled_back_at_launcher_start");
    case Reason::InstallRefused:
        return QStringLiteral("install_refused");
    }
    return {};
}

QByteArray FailureEvent::toJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The length goes along with the bytes, so the text need not end at a zero byte. The writer
    // escapes quotes and line breaks, which keeps the event on the one line that ReportQueue
    // stores it as.
    const auto field = [&writer](const char *name, const QString &value) {
        const QByteArray text = value.toUtf8();
        writer.Key(name);
        writer.String(text.constData(), rapidjson::SizeType(text.size()));
    };
    writer.StartObject();
    field("desk", m_desk);
    field("from", m_from);
    field("to", m_to);
    field("outcome", outcomeCode(m_outcome));
    field("reason", reasonCode(m_reason));
    // The change to UTC comes first: 14:30 at two hours ahead of UTC is written as 12:30 with a
    // "Z" at its end.
    field("time", m_time.toUTC().toString(Qt::ISODate));
    writer.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}
