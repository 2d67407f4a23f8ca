/*
 * Loads libcurl at run time through CurlLibrary and checks both ways it can go. A load that
 * succeeds must leave no error and every function pointer set, and these are then used to make,
 * configure and free a real handle. A load that fails must name the cause in its error, either the
 * file or the function that was not found.
 */
#include "net/CurlLibrary.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {
struct LoadCase
{
    std::string name;
    const char *fileName;
    bool loads;
    const char *errorNames; // what the error must name when it does not load
};

class CurlLibraryLoad : public testing::TestWithParam<LoadCase>
{
};
} // namespace

TEST_P(CurlLibraryLoad, LoadsEveryFunctionOrSaysWhyNot)
{
    const LoadCase &row = GetParam();
    CurlLibrary library(row.fileName);
    // Fatal on a mismatch, since the calls below go through function pointers that are set only
    // after a successful load.
    ASSERT_EQ(library.loaded(), row.loads) << library.error().toStdString();
    if (!row.loads) {
        EXPECT_TRUE(library.error().contains(QLatin1String(row.errorNames))) << library.error().toStdString();
        return;
    }
    EXPECT_TRUE(library.error().isEmpty());
    // Every function the client calls, and a handle made and configured through them.
    const std::pair<const char *, bool> functions[] = {
        {"curl_global_init", library.globalInit}, {"curl_easy_cleanup", library.easyCleanup},
        {"curl_easy_getinfo", library.easyGetinfo}, {"curl_easy_strerror", library.easyStrerror},
        {"curl_multi_init", library.multiInit}, {"curl_multi_cleanup", library.multiCleanup},
        {"curl_multi_add_handle", library.multiAddHandle}, {"curl_multi_remove_handle", library.multiRemoveHandle},
        {"curl_multi_perform", library.multiPerform}, {"curl_multi_poll", library.multiPoll},
        {"curl_multi_info_read", library.multiInfoRead}, {"curl_slist_append", library.slistAppend},
        {"curl_slist_free_all", library.slistFreeAll}};
    // Presence is checked without stopping, so one run names all the missing functions; the two
    // that are called next are asserted separately.
    for (const auto &[name, present] : functions)
        EXPECT_TRUE(present) << name;
    ASSERT_NE(library.easyInit, nullptr);
    ASSERT_NE(library.easySetopt, nullptr);
    CURL *handle = library.easyInit();
    ASSERT_NE(handle, nullptr);
    // Setting options opens no connection, so nothing has to listen at this address. The option
    // function is variadic, and numeric options must be passed as long, hence 5000L.
    EXPECT_EQ(library.easySetopt(handle, CURLOPT_URL, "https://127.0.0.1/"), CURLE_OK);
    EXPECT_EQ(library.easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 5000L), CURLE_OK);
    EXPECT_STREQ(library.easyStrerror(CURLE_OK), "No error");
    library.easyCleanup(handle);
}

// The third row names a library that opens but has no curl functions, so the load fails at the
// lookup of curl_global_init and not at the file.
INSTANTIATE_TEST_SUITE_P(
    Table, CurlLibraryLoad,
    testing::Values(LoadCase{"the system's libcurl", "libcurl.so.4", true, ""},
                    LoadCase{"a file that is not there", "libzav-no-such-library.so.1", false,
                             "libzav-no-such-library.so.1"},
                    LoadCase{"a library without libcurl's functions", "libz.so.1", false, "curl_global_init"}),
    NamedRows());
