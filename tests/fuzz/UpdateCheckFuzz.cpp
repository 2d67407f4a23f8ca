// The manifest reader. Input: the manifest body as the server sent it. An offer always carries the
// manifest's url and signature, and is never made for the version already installed.
#include "FuzzCheck.h"
#include "net/HttpClient.h"
#include "text/JsonText.h"
#include "check/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpResponse response;
    response.ok = true;
    response.status = 200;
    response.body = fuzz::bytes(data, size);
    const QString installed = QStringLiteral("1.0");
    const UpdateCheck::Result result = UpdateCheck::evaluate(response, installed);

    const std::optional<JsonText> manifest = JsonText::parseObject(QString::fromUtf8(response.body));
    if (result.outcome != UpdateCheck::Outcome::End)
        FUZZ_CHECK(manifest && manifest->member(QStringLiteral("status")));
    if (result.outcome == UpdateCheck::Outcome::WaitUnseen) {
        FUZZ_CHECK(*manifest->member(QStringLiteral("status")) != QLatin1String("200"));
        FUZZ_CHECK(result.packageUrl.isEmpty() && result.signature.isEmpty());
    }
    if (result.outcome == UpdateCheck::Outcome::Offer) {
        const QString version = *manifest->member(QStringLiteral("version"));
        FUZZ_CHECK(version != installed);
        FUZZ_CHECK(result.packageUrl == *manifest->member(QStringLiteral("url")));
        FUZZ_CHECK(result.signature == manifest->member(QStringLiteral("signature")).value_or(QString()));
        // The same manifest offers nothing to an installation of that very version.
        FUZZ_CHECK(UpdateCheck::evaluate(response, version).outcome == UpdateCheck::Outcome::End);
    }

    // A failed request ends the check, whatever its body.
    response.ok = false;
    FUZZ_CHECK(UpdateCheck::evaluate(response, installed).outcome == UpdateCheck::Outcome::End);
    return 0;
}
