// The record kept beside a partial package, and the server's Content-Range that decides whether the
// kept bytes are continued. Input: the Content-Range value on the first line, the record's text after
// it. A record that reads is written back as the very same text; a continued download starts inside
// the package; only a continuing download ever appends.
#include "FuzzCheck.h"
#include "download/PartialRecord.h"
#include "download/ResumeRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray contentRange;
    QByteArray recordText;
    fuzz::splitFirstLine(fuzz::bytes(data, size), &contentRange, &recordText);

    const auto record = PartialRecord::fromText(recordText);
    if (record) {
        FUZZ_CHECK(record->toText() == recordText);
        FUZZ_CHECK(record->totalBytes > 0);
    }
    for (const qint64 kept : {qint64(0), qint64(1), qint64(3000), record ? record->totalBytes - 1 : qint64(5)}) {
        ResumeRule::Kept folder;
        folder.partialExists = true;
        folder.partialBytes = kept;
        folder.recordExists = true;
        folder.record = record;
        const ResumeRule::Plan plan = ResumeRule::plan(record ? record->url : QByteArray("http://u/p"), folder);
        if (plan.continuing) {
            FUZZ_CHECK(record && plan.offset > 0 && plan.offset < record->totalBytes);
            FUZZ_CHECK(plan.requestHeaders().size() == 2);
        }
        const QByteArray validator = record ? record->validator : QByteArray("\"v\"");
        const ResumeRule::Take take = ResumeRule::onAnswer(plan, 206, contentRange, validator, validator);
        FUZZ_CHECK(take != ResumeRule::Take::Append || plan.continuing);
        FUZZ_CHECK(ResumeRule::onAnswer(ResumeRule::whole(), 206, contentRange, validator, validator) ==
                   ResumeRule::Take::Refuse);
    }
    return 0;
}
