/*
 * Builds batches of netlink route messages in memory and asks DefaultRouteWatch whether they add a
 * default route, so no socket or real route change is needed. Each row lists routes that append()
 * lays out one after another as the kernel would send them. A separate test damages the lengths to
 * check where reading stops.
 */
#include "offline/DefaultRouteWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Which kernel route messages count as a network's return: a default route added to the main table.
namespace {

// The defaults describe an IPv4 default route that counts. Rows fill the fields by position, so
// reordering them changes what the rows mean.
struct Route
{
    unsigned short type = RTM_NEWROUTE;
    unsigned char family = 2; // AF_INET
    // 0 bits of destination match every address, which makes a default route; 24 makes a subnet
    // route.
    unsigned char dstLen = 0;
    unsigned char table = RT_TABLE_MAIN;
    unsigned char kind = RTN_UNICAST;
};

void append(std::vector<unsigned char> &batch, const Route &r)
{
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    header.nlmsg_type = r.type;
    rtmsg route{};
    route.rtm_family = r.family;
    route.rtm_dst_len = r.dstLen;
    route.rtm_table = r.table;
    route.rtm_type = r.kind;
    // Taken before the resize, as the new message starts at the old end; data() is read only
    // afterwards, since resizing may move the buffer.
    const std::size_t at = batch.size();
    batch.resize(at + NLMSG_SPACE(sizeof(rtmsg)));
    std::memcpy(batch.data() + at, &header, sizeof header);
    std::memcpy(batch.data() + at + NLMSG_HDRLEN, &route, sizeof route);
}

struct Case
{
    const char *name;
    std::vector<Route> routes;
    bool adds;
};

class DefaultRouteMessages : public ::testing::TestWithParam<Case>
{
};

TEST_P(DefaultRouteMessages, SayWhetherADefaultRouteWasAdded)
{
    std::vector<unsigned char> batch;
    for (const Route &r : GetParam().routes)
        append(batch, r);
    EXPECT_EQ(DefaultRouteWatch::addsDefaultRoute(batch.data(), batch.size()), GetParam().adds);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, DefaultRouteMessages,
    ::testing::Values(Case{"Ipv4Default", {Route{}}, true},
                      Case{"Ipv6Default", {Route{RTM_NEWROUTE, 10}}, true},
                      Case{"SubnetRoute", {Route{RTM_NEWROUTE, 2, 24}}, false},
                      Case{"DefaultRemoved", {Route{RTM_DELROUTE}}, false},
                      Case{"LocalTable", {Route{RTM_NEWROUTE, 2, 0, RT_TABLE_LOCAL}}, false},
                      Case{"Unreachable", {Route{RTM_NEWROUTE, 2, 0, RT_TABLE_MAIN, RTN_UNREACHABLE}}, false},
                      Case{"DefaultAfterASubnet", {Route{RTM_NEWROUTE, 2, 24}, Route{}}, true},
                      Case{"Empty", {}, false}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// The parameterised tests are registered as Batches/DefaultRouteMessages, so this plain test can
// share the name without mixing fixtures in one suite.
TEST(DefaultRouteMessages, ABrokenLengthEndsTheReading)
{
    std::vector<unsigned char> batch;
    append(batch, Route{RTM_NEWROUTE, 2, 24});
    append(batch, Route{});
    // The first message claims more than the batch holds: nothing after it is read.
    nlmsghdr header;
    std::memcpy(&header, batch.data(), sizeof header);
    // Two messages of 28 bytes make 56, so the first claims 120. The second is a default route:
    // reading on to it would give true.
    header.nlmsg_len = unsigned(batch.size() + 64);
    std::memcpy(batch.data(), &header, sizeof header);
    EXPECT_FALSE(DefaultRouteWatch::addsDefaultRoute(batch.data(), batch.size()));

    // A default route cut short before its route header.
    std::vector<unsigned char> cut;
    append(cut, Route{});
    // Passes 20 of the 28 bytes: the whole 16-byte netlink header, but only 4 of the route
    // header's 12.
    EXPECT_FALSE(DefaultRouteWatch::addsDefaultRoute(cut.data(), NLMSG_HDRLEN + 4));
}

} // namespace
