/*
 * Decides, without touching files or the network, whether a kept partial file can be continued.
 * plan() judges what is on disk, requestHeaders() turns the plan into a range request, and
 * onAnswer() compares the server's reply with the same plan. Doubt about the kept bytes leads to
 * asking for the whole file.
 */
#include "download/ResumeRule.h"

namespace {
struct ContentRange
{
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};

// "bytes FIRST-LAST/TOTAL"; an unknown total ("*") does not name our package.
std::optional<ContentRange> parseContentRange(const QByteArray &value)
{
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const QByteArray numbers = value.mid(6).trimmed();
    const qsizetype dash = numbers.indexOf('-');
    const qsizetype slash = numbers.indexOf('/');
    // indexOf() gives -1 for a missing character, so this also covers a value without a dash or
    // slash, or with nothing before the dash.
    if (dash <= 0 || slash <= dash)
        return std::nullopt;
    const auto first = PartialRecord::decimal(numbers.left(dash));
    // For "100-999/1000" the dash is at 3 and the slash at 7, so this takes the 3 characters from
    // position 4: "999".
    const auto last = PartialRecord::decimal(numbers.mid(dash + 1, slash - dash - 1));
    const auto total = PartialRecord::decimal(numbers.mid(slash + 1));
    // The last position is inclusive, so it must stay below the total.
    if (!first || !last || !total || *first > *last || *last >= *total)
        return std::nullopt;
    return ContentRange{*first, *last, *total};
}

bool is2xx(long status)
{
    return status >= 200 && status < 300;
}
} // namespace

QList<QByteArray> ResumeRule::Plan::requestHeaders() const
{
    if (!continuing)
        return {};
    // If-Range makes the server send the range only while the validator still matches, and the
    // whole file otherwise.
    return {"Range: bytes=" + QByteArray::number(offset) + "-", "If-Range: " + record.validator};
}

ResumeRule::Plan ResumeRule::plan(const QByteArray &url, const Kept &kept)
{
    Plan plan;
    const bool anythingKept = kept.partialExists || kept.recordExists;
    // A partial file that has already reached the full size is not usable either: a range starting
    // there would contain no bytes.
    const bool usable = kept.partialExists && kept.record && kept.record->url == url && kept.partialBytes > 0 &&
                        kept.partialBytes < kept.record->totalBytes;
    if (!usable) {
        plan.removeKept = anythingKept;
        return plan;
    }
    plan.continuing = true;
    plan.offset = kept.partialBytes;
    plan.record = *kept.record;
    return plan;
}

ResumeRule::Plan ResumeRule::whole()
{
    return Plan();
}

ResumeRule::Take ResumeRule::onAnswer(const Plan &plan, long status, const QByteArray &contentRange,
                                      const QByteArray &etag, const QByteArray &lastModified)
{
    if (!is2xx(status))
        return Take::Refuse;
    if (status != 206)
        return Take::WholeBody; // a server that ignores ranges, or a changed package: it sends it all
    if (!plan.continuing)
        return Take::Refuse; // a part where the whole package was asked for cannot be verified
    const PartialRecord &record = plan.record;
    const QByteArray &validator = record.validatorKind == PartialRecord::ValidatorKind::ETag ? etag : lastModified;
    const auto range = parseContentRange(contentRange);
    // With 400 of 1000 bytes kept, only "bytes 400-999/1000" with the recorded validator is
    // appended.
    const bool sameFile = validator == record.validator && range && range->first == plan.offset &&
                          range->last == record.totalBytes - 1 && range->total == record.totalBytes;
    return sameFile ? Take::Append : Take::AskWhole;
}

bool ResumeRule::askWholeAfterFailure(const Plan &plan, long status)
{
    // 416 says the range cannot be served. A plan for the whole file never asks again, which
    // prevents a loop.
    return plan.continuing && status == 416;
}
