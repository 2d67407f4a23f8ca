// The kernel's route messages as the network watch reads them. Input: the bytes of one read from the
// rtnetlink socket. Every length is checked against the bytes at hand; a default route found stays
// found whatever follows it.
#include "FuzzCheck.h"
#include "offline/DefaultRouteWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of the input's own size, so that a read past its end is one past the buffer.
    std::vector<unsigned char> exact(data, data + size);
    const bool adds = DefaultRouteWatch::addsDefaultRoute(exact.data(), exact.size());
    if (adds)
        FUZZ_CHECK(size >= NLMSG_LENGTH(sizeof(rtmsg)));

    std::vector<unsigned char> longer(exact);
    longer.insert(longer.end(), 64, 0xA5);
    if (adds)
        FUZZ_CHECK(DefaultRouteWatch::addsDefaultRoute(longer.data(), longer.size()));
    return 0;
}
