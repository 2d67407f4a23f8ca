#include "NamedRows.h"
#include "desktop/SessionPlatform.h"

#include <gtest/gtest.h>

#include <ostream>

struct PlatformCase
{
    const char *name;
    SessionPlatform::Environment environment; // QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE, DISPLAY
    const char *expected;                     // empty: Qt's own choice
};

void PrintTo(const PlatformCase &c, std::ostream *os)
{
    *os << c.name;
}

class SessionPlatformCases : public ::testing::TestWithParam<PlatformCase>
{
};

TEST_P(SessionPlatformCases, Chooses)
{
    EXPECT_EQ(SessionPlatform::choose(GetParam().environment), QByteArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionPlatformCases,
    ::testing::Values(
        PlatformCase{"wayland_with_xwayland", {"", "wayland-0", "wayland", ":1"}, "xcb"},
        PlatformCase{"wayland_socket_only", {"", "wayland-0", "", ":1"}, "xcb"},
        PlatformCase{"wayland_session_type_only", {"", "", "wayland", ":1"}, "xcb"},
        PlatformCase{"user_asked_for_wayland", {"wayland", "wayland-0", "wayland", ":1"}, ""},
        PlatformCase{"user_asked_for_offscreen", {"offscreen", "wayland-0", "wayland", ":1"}, ""},
        PlatformCase{"wayland_without_x_server", {"", "wayland-0", "wayland", ""}, ""},
        PlatformCase{"x11_session", {"", "", "x11", ":0"}, ""},
        PlatformCase{"no_session", {"", "", "", ""}, ""}),
    NamedRows());
