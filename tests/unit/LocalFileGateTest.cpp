/*
 * Runs a table of addresses through LocalFileGate::allows and compares each answer with the row's
 * expected one. Each row builds its own gate from the loader and offline pages, so no state passes
 * from row to row. The last test asks gates that hold no usable page, where local files must stay
 * shut while a web address still opens.
 */
#include "browser/LocalFileGate.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

namespace {

using Frame = LocalFileGate::Frame;

// The launcher's own address for its loader page, doubled separator included, and its offline page.
const QString loaderPage = QStringLiteral("file:///opt/zav//assets/loader.html");
const QString offlinePage = QStringLiteral("file:///opt/zav/appdata/offline.html");

struct GateCase
{
    const char *name;
    const char *target;
    Frame frame;
    bool allowed;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// GateCase. It makes a failing row show its name instead of the struct's raw bytes.
void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << c.name;
}

class LocalFileGateTest : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(LocalFileGateTest, OnlyTheLaunchersOwnPagesOpenFromTheDiskAndOnlyAsTheWholePage)
{
    const GateCase &c = GetParam();
    EXPECT_EQ(LocalFileGate(QStringList{loaderPage, offlinePage}).allows(QUrl(QString::fromUtf8(c.target)), c.frame), c.allowed)
        << c.target;
}

// Several refused rows sit close to an allowed page. "assets/../settings.ini" begins in the right
// folder yet resolves to /opt/zav/settings.ini, and the %2F row would reach the same file once
// decoded, so comparing prefixes is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalFileGateTest,
    ::testing::Values(
        GateCase{"loader page", "file:///opt/zav//assets/loader.html", Frame::Main, true},
        GateCase{"loader page with one separator", "file:///opt/zav/assets/loader.html", Frame::Main, true},
        GateCase{"loader page in a frame", "file:///opt/zav//assets/loader.html", Frame::Sub, false},
        GateCase{"folder listing in a frame", "file:///etc/", Frame::Sub, false},
        GateCase{"settings file as the page", "file:///opt/zav/settings.ini", Frame::Main, false},
        GateCase{"climbing out of the assets", "file:///opt/zav/assets/../settings.ini", Frame::Main, false},
        GateCase{"encoded name of another file", "file:///opt/zav/assets/loader%2Ehtml%2F..%2F..%2Fsettings.ini",
                 Frame::Main, false},
        GateCase{"file on another host", "file://server/opt/zav/assets/loader.html", Frame::Main, false},
        GateCase{"offline page", "file:///opt/zav/appdata/offline.html", Frame::Main, true},
        GateCase{"offline page in a frame", "file:///opt/zav/appdata/offline.html", Frame::Sub, false},
        GateCase{"another file beside the offline page", "file:///opt/zav/appdata/cookies/Cookies", Frame::Main, false},
        GateCase{"portal page", "https://portal.example/viewer2/login_v/index.php", Frame::Main, true},
        GateCase{"portal frame", "http://print.example/frame.html", Frame::Sub, true},
        GateCase{"empty frame", "about:blank", Frame::Sub, true}),
    NamedRows());

TEST(LocalFileGate, WithoutThePagesNoLocalFileOpens)
{
    const LocalFileGate gate;
    EXPECT_FALSE(gate.allows(QUrl(loaderPage), Frame::Main));
    // An empty entry in the page list must not match the bare root address.
    EXPECT_FALSE(LocalFileGate(QStringList{QString()}).allows(QUrl(QStringLiteral("file:///")), Frame::Main));
    EXPECT_FALSE(gate.allows(QUrl(QStringLiteral("file:///")), Frame::Main));
    EXPECT_TRUE(gate.allows(QUrl(QStringLiteral("https://portal.example/")), Frame::Main));
}

} // namespace
