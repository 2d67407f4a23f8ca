// One proxy variable's value, as curl and the engine would take it from the environment. Input: the
// value. A proxy is read only with a host; a login put back into the value reads back as it was put.
#include "FuzzCheck.h"
#include "net/ProxyVariables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<ProxyAddress> address = ProxyVariables::parse(fuzz::bytes(data, size));
    if (!address)
        return 0;
    FUZZ_CHECK(!address->host.isEmpty());
    FUZZ_CHECK(address->host == address->host.toLower());
    FUZZ_CHECK(address->port >= -1 && address->port <= 65535);

    // The updater gets the user's login this way: it must reach the same proxy with that login.
    const ProxyLogin login{QStringLiteral("us:er@x"), QStringLiteral("p@ss:w/rd?#%")};
    const std::optional<ProxyAddress> again = ProxyVariables::parse(ProxyVariables::withLogin(*address, login));
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->host == address->host && again->port == address->port);
    FUZZ_CHECK(again->login == login);
    return 0;
}
