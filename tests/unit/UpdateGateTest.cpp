/*
 * Checks when an update check is held back and which reason is given. Each table row parses a
 * policy text, passes it to `reasonToStay` with a fixed folder and a given access, and looks for a
 * fragment of the answer. A separate test takes the access value from real paths through
 * `accessTo`, so the two halves of the gate are tested apart.
 */
#include "NamedRows.h"
#include "config/Policy.h"
#include "TestFiles.h"
#include "check/UpdateGate.h"

#include <gtest/gtest.h>

namespace {
using Access = UpdateGate::FolderAccess;

struct GateCase
{
    const char *name;
    const char *policy;
    Access access;
    const char *reason; // a part of it; empty: the check goes on
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << c.name;
}

class Gate : public ::testing::TestWithParam<GateCase>
{
};
} // namespace

TEST_P(Gate, SaysWhyNothingIsOffered)
{
    const QString reason = UpdateGate::reasonToStay(Policy::parse(GetParam().policy), "/opt/zav/", GetParam().access);
    // Every string contains the empty string, so a row without a reason needs its own test for
    // emptiness.
    if (QByteArray(GetParam().reason).isEmpty())
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    else
        EXPECT_TRUE(reason.contains(GetParam().reason)) << reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Gate,
    ::testing::Values(GateCase{"no policy, writable folder", "", Access::Writable, ""},
                      GateCase{"updates on, writable folder", "[updates]\nenabled=true\n", Access::Writable, ""},
                      GateCase{"updates off", "[updates]\nenabled=false\n", Access::Writable, "updates are turned off"},
                      GateCase{"updates off wins over the folder", "[updates]\nenabled=false\n", Access::NotWritable,
                               "updates are turned off"},
                      GateCase{"folder not writable", "", Access::NotWritable,
                               "the program folder /opt/zav/ is not writable by this user"}),
    NamedRows());

TEST(UpdateGate, AFolderOfOursIsWritableAMissingOneIsNot)
{
    EXPECT_EQ(UpdateGate::accessTo(freshWorkFolder("gate")), Access::Writable);
    EXPECT_EQ(UpdateGate::accessTo(freshWorkFolder("gate") + "/missing/"), Access::NotWritable);
}
