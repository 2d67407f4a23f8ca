/*
 * Feeds prepared HTTP answers to UpdateCheck::evaluate and checks whether the updater ends, waits
 * unseen or offers a package. No request is made: the function gets the response, the installed
 * version and the version that failed here before, and returns its decision with the package's
 * address and signature. The request's success comes first, then the status, then the version and
 * the address.
 */
#include "net/HttpClient.h"
#include "NamedRows.h"
#include "check/UpdateCheck.h"

#include <gtest/gtest.h>


namespace {
using Outcome = UpdateCheck::Outcome;

struct ManifestCase
{
    const char *name;
    bool requestOk; // false: no connection, a redirect, a status other than 2xx
    // In the row for a failed request this is a manifest that would otherwise be offered, so its
    // End can only come from the failed request.
    const char *body;
    const char *localVersion;
    // A status other than 200 gives WaitUnseen even when the version and url are absent, as in
    // {"status":"ok"}. A missing status gives End instead, so the two must not be treated alike.
    Outcome expected;
    // Read only when an Offer is expected. Rows that leave it out get nullptr from the aggregate
    // initialization.
    const char *packageUrl;
    // The default lets most rows leave this member out. With 1.5 installed and 1.6 rolled back, a
    // manifest with 1.6 ends, while 1.7 and 1.60 are both offered, because only the identical text
    // is held back.
    const char *failedVersion = ""; // rolled back here before
};

void PrintTo(const ManifestCase &c, std::ostream *os)
{
    *os << c.name;
}

// Gives the table its own suite, so each row runs and is reported as a separate test.
class ManifestTable : public ::testing::TestWithParam<ManifestCase>
{
};

const char *Url = "http://update.example.com/update.zip";
} // namespace

TEST_P(ManifestTable, DecidesWhatTheUpdaterDoes)
{
    const ManifestCase &c = GetParam();
    HttpResponse response;
    response.ok = c.requestOk;
    // Kept in step with ok so that the response doesn't contradict itself: 200 for a request that
    // succeeded, 404 for one that didn't. This is the HTTP status and is separate from the status
    // member inside the body, which has rows of its own.
    response.status = c.requestOk ? 200 : 404;
    response.body = c.body;
    const UpdateCheck::Result result =
        UpdateCheck::evaluate(response, QString::fromUtf8(c.localVersion), QString::fromUtf8(c.failedVersion));
    EXPECT_EQ(result.outcome, c.expected);
    // For the other outcomes the address isn't checked, and packageUrl may be nullptr there.
    if (c.expected == Outcome::Offer)
        EXPECT_EQ(result.packageUrl, QString::fromUtf8(c.packageUrl));
}

// How the manifest reads as JSON is the JSON reader's table; these rows are the check's own: which
// members decide, and that values compare by their text (a number as it is written).
INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestTable,
    ::testing::Values(
        ManifestCase{"same version ends", true, R"({"status":"200","version":"1.5","url":"u"})", "1.5", Outcome::End},
        ManifestCase{"1.05 is another version", true, R"({"status":"200","version":"1.05","url":"u"})", "1.5",
                     Outcome::Offer, "u"},
        ManifestCase{"1.5.0 is another version", true, R"({"status":"200","version":"1.5.0","url":"u"})", "1.5",
                     Outcome::Offer, "u"},
        ManifestCase{"an older version is offered too", true, R"({"status":"200","version":"1.4","url":"u"})",
                     "1.5", Outcome::Offer, "u"},
        ManifestCase{"status as a number", true,
                     R"({"status":200,"version":"1.6","url":"http://update.example.com/update.zip"})", "1.5",
                     Outcome::Offer, Url},
        ManifestCase{"version as a number", true, R"({"status":"200","version":1.5,"url":"u"})", "1.5",
                     Outcome::End},
        ManifestCase{"no signature still offers", true, R"({"status":"200","version":"2.0","url":"u"})", "1.5",
                     Outcome::Offer, "u"},
        ManifestCase{"status 404 waits unseen", true, R"({"status":"404","version":"2.0","url":"u"})", "1.5",
                     Outcome::WaitUnseen},
        ManifestCase{"status ok waits unseen", true, R"({"status":"ok"})", "1.5", Outcome::WaitUnseen},
        ManifestCase{"status with a blank waits unseen", true, R"({"status":" 200"})", "1.5",
                     Outcome::WaitUnseen},
        ManifestCase{"without settings 0.0 is the installed version", true,
                     R"({"status":"200","version":"0.0","url":"u"})", "0.0", Outcome::End},
        ManifestCase{"without settings any other version is offered", true,
                     R"({"status":"200","version":"0.1","url":"u"})", "0.0", Outcome::Offer, "u"},
        ManifestCase{"failed request ends", false, R"({"status":"200","version":"2.0","url":"u"})", "1.5",
                     Outcome::End},
        ManifestCase{"not JSON ends", true, "<html>moved</html>", "1.5", Outcome::End},
        ManifestCase{"no status ends", true, R"({"version":"2.0","url":"u"})", "1.5", Outcome::End},
        ManifestCase{"no version ends", true, R"({"status":"200","url":"u"})", "1.5", Outcome::End},
        ManifestCase{"no url ends", true, R"({"status":"200","version":"2.0"})", "1.5", Outcome::End},
        ManifestCase{"empty body ends", true, "", "1.5", Outcome::End},
        ManifestCase{"the version rolled back here is not offered again", true,
                     R"({"status":"200","version":"1.6","url":"u"})", "1.5", Outcome::End, nullptr, "1.6"},
        ManifestCase{"a later version than the one rolled back is offered", true,
                     R"({"status":"200","version":"1.7","url":"u"})", "1.5", Outcome::Offer, "u", "1.6"},
        ManifestCase{"the rolled back version compares as text", true,
                     R"({"status":"200","version":"1.60","url":"u"})", "1.5", Outcome::Offer, "u", "1.6"}),
    NamedRows());

TEST(UpdateCheck, CarriesTheSignatureWhenPresent)
{
    HttpResponse response;
    response.ok = true;
    // The signature must come back exactly as it is written here, as text. The table has a row
    // without one that is still offered, so a missing signature doesn't change the decision at
    // this stage.
    response.body = R"({"status":"200","version":"1.1","url":"u","signature":"c2lnbmF0dXJl"})";
    // Called without a failed version, which the function allows as its last argument. The
    // versions 1.1 and 1.0 differ, so this is a manifest that leads to an offer.
    EXPECT_EQ(UpdateCheck::evaluate(response, "1.0").signature, QStringLiteral("c2lnbmF0dXJl"));
}

