#include "browser/LoadFailure.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

// Which failed loads of the chosen page send the window to the offline page: the network's failures
// only, never a server's answer nor a load that was stopped or refused on purpose.
namespace {

using Info = QWebEngineLoadingInfo;

struct FailureCase
{
    const char *name;
    Info::ErrorDomain domain;
    int code;
    bool network;
};

class LoadFailureTable : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(LoadFailureTable, OnlyTheNetworksFailuresCount)
{
    const FailureCase &c = GetParam();
    EXPECT_EQ(LoadFailure::isNetworkFailure(c.domain, c.code), c.network);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailureTable,
    ::testing::Values(
        FailureCase{"connection refused", Info::ConnectionErrorDomain, -102, true},
        FailureCase{"connection reset", Info::ConnectionErrorDomain, -101, true},
        FailureCase{"address unreachable", Info::ConnectionErrorDomain, -109, true},
        FailureCase{"internet disconnected", Info::ConnectionErrorDomain, -106, true},
        FailureCase{"name not resolved", Info::ConnectionErrorDomain, -105, true},
        FailureCase{"connection timed out", Info::ConnectionErrorDomain, -118, true},
        FailureCase{"proxy connection failed", Info::ConnectionErrorDomain, -130, true},
        FailureCase{"tls handshake failed", Info::ConnectionErrorDomain, -107, true},
        FailureCase{"tls version mismatch", Info::ConnectionErrorDomain, -113, true},
        FailureCase{"certificate of an unknown authority", Info::CertificateErrorDomain, -202, true},
        FailureCase{"certificate for another host", Info::CertificateErrorDomain, -200, true},
        FailureCase{"dns server failed", Info::DnsErrorDomain, -802, true},
        FailureCase{"timed out", Info::InternalErrorDomain, -7, true},
        FailureCase{"network changed", Info::InternalErrorDomain, -21, true},
        FailureCase{"no answer at all", Info::HttpErrorDomain, -324, true},
        FailureCase{"stopped by a newer load", Info::InternalErrorDomain, -3, false},
        FailureCase{"refused by the navigation guard", Info::InternalErrorDomain, -20, false},
        FailureCase{"generic failure", Info::InternalErrorDomain, -2, false},
        FailureCase{"file not found", Info::InternalErrorDomain, -6, false},
        FailureCase{"too many redirects", Info::HttpErrorDomain, -310, false},
        FailureCase{"invalid answer", Info::HttpErrorDomain, -320, false},
        FailureCase{"server error answer", Info::HttpStatusCodeDomain, 503, false},
        FailureCase{"not found answer", Info::HttpStatusCodeDomain, 404, false},
        FailureCase{"no error", Info::NoErrorDomain, 0, false}),
    NamedRows());

} // namespace

namespace {
// A load the engine ended because its renderer went away is neither a page shown nor the network's
// failure; a load stopped on purpose or a server's answer is not mistaken for it.
TEST(LoadFailureRendererGone, OnlyALoadEndedWithoutAnyError)
{
    EXPECT_TRUE(LoadFailure::isRendererGone(Info::NoErrorDomain, 0));
    EXPECT_FALSE(LoadFailure::isNetworkFailure(Info::NoErrorDomain, 0));
    EXPECT_FALSE(LoadFailure::isRendererGone(Info::InternalErrorDomain, -3)); // aborted
    EXPECT_FALSE(LoadFailure::isRendererGone(Info::HttpStatusCodeDomain, 404));
    EXPECT_FALSE(LoadFailure::isRendererGone(Info::ConnectionErrorDomain, -102));
}
} // namespace
