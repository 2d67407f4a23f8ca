// The administrator's policy file. Input: the file's text. Whatever it holds, the policy pins only the
// variables it may pin, lists only host names as allowed hosts, takes only the browser keys it knows,
// and leaves updates on unless an [updates] section says otherwise.
#include "FuzzCheck.h"
#include "config/HostList.h"
#include "config/Policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);
    const Policy policy = Policy::parse(text);

    for (auto it = policy.endpoints().cbegin(); it != policy.endpoints().cend(); ++it)
        FUZZ_CHECK(Policy::endpointVariables().contains(it.key()));
    if (policy.allowedHosts()) {
        for (const QString &host : *policy.allowedHosts()) {
            const auto parsed = HostList::parse(host);
            FUZZ_CHECK(parsed && parsed->size() == 1 && parsed->first() == host);
        }
    }
    for (const QString &key : Policy::browserKeys())
        FUZZ_CHECK(!policy.browserSetting(key) || text.toLower().contains(key.toUtf8()));
    FUZZ_CHECK(!policy.browserSetting(QStringLiteral("home_page")));
    if (!text.toLower().contains("updates"))
        FUZZ_CHECK(policy.updatesEnabled());
    return 0;
}
