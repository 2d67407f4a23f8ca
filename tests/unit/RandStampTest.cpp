#include "NamedRows.h"
#include "print/RandStamp.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {
// Switches the process's time zone for one test and puts the old one back.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

QDateTime utc(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

constexpr qint64 winterNoonish = 1797340136; // 2026-12-15 13:08:56 UTC
constexpr qint64 summerNoon = 1782907200;    // 2026-07-01 12:00:00 UTC
constexpr qint64 springForward = 1774746000; // 2026-03-29 01:00:00 UTC: Berlin 02:00 CET becomes 03:00 CEST
constexpr qint64 fallBack = 1792890000;      // 2026-10-25 01:00:00 UTC: Berlin 03:00 CEST becomes 02:00 CET
} // namespace

struct StampCase
{
    const char *name;
    const char *zone;
    qint64 utcMs;
    qint64 expected;
};

void PrintTo(const StampCase &c, std::ostream *os)
{
    *os << c.name;
}

class RandStampAt : public testing::TestWithParam<StampCase>
{
};

TEST_P(RandStampAt, IsLocalWallClockSecondsRounded)
{
    TimeZoneScope zone(GetParam().zone);
    EXPECT_EQ(RandStamp::secondsAt(utc(GetParam().utcMs)), GetParam().expected)
        << GetParam().zone << " " << GetParam().utcMs;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RandStampAt,
    testing::Values(
        StampCase{"UTC in winter", "UTC", winterNoonish * 1000, winterNoonish},
        StampCase{"Berlin in winter", "Europe/Berlin", winterNoonish * 1000, winterNoonish + 3600},
        StampCase{"Berlin in summer", "Europe/Berlin", summerNoon * 1000, summerNoon + 7200},
        StampCase{"New York in summer", "America/New_York", summerNoon * 1000, summerNoon - 4 * 3600},
        StampCase{"Kolkata half-hour offset", "Asia/Kolkata", summerNoon * 1000, summerNoon + 5 * 3600 + 1800},
        // Rounded to the nearest second; exactly half a second goes up.
        StampCase{"just under half a second", "Europe/Berlin", winterNoonish * 1000 + 499, winterNoonish + 3600},
        StampCase{"exactly half a second", "Europe/Berlin", winterNoonish * 1000 + 500, winterNoonish + 3601},
        StampCase{"just under a second", "Europe/Berlin", winterNoonish * 1000 + 999, winterNoonish + 3601},
        StampCase{"before 1970 under half", "UTC", -1400, -1},
        StampCase{"before 1970 exactly half", "UTC", -1500, -1},
        StampCase{"before 1970 over half", "UTC", -1600, -2},
        // Around the switches the offset in force at that instant counts.
        StampCase{"a second before spring forward", "Europe/Berlin", springForward * 1000 - 1000,
                  springForward - 1 + 3600},
        StampCase{"under half a second before spring forward", "Europe/Berlin", springForward * 1000 - 400,
                  springForward + 3600},
        StampCase{"at spring forward", "Europe/Berlin", springForward * 1000, springForward + 7200},
        StampCase{"a second before fall back", "Europe/Berlin", fallBack * 1000 - 1000, fallBack - 1 + 7200},
        StampCase{"at fall back", "Europe/Berlin", fallBack * 1000, fallBack + 3600}),
    NamedRows());

TEST(RandStamp, AcrossTheSpringSwitchOneSecondMovesTheStampAnHourOn)
{
    TimeZoneScope zone("Europe/Berlin");
    EXPECT_EQ(RandStamp::secondsAt(utc(springForward * 1000)) -
                  RandStamp::secondsAt(utc(springForward * 1000 - 1000)),
              3601);
    EXPECT_EQ(RandStamp::secondsAt(utc(fallBack * 1000)) - RandStamp::secondsAt(utc(fallBack * 1000 - 1000)),
              -3599);
}

TEST(RandStamp, LocalInstantGivesTheSameAsItsUtcForm)
{
    TimeZoneScope zone("Europe/Berlin");
    const QDateTime instant = utc(summerNoon * 1000 + 250);
    EXPECT_EQ(RandStamp::secondsAt(instant.toLocalTime()), RandStamp::secondsAt(instant));
}

TEST(RandStamp, AppendsTheQueryAsPlainDecimal)
{
    TimeZoneScope zone("Europe/Berlin");
    EXPECT_EQ(RandStamp::appendTo("http://print.test/doc-42.pdf", utc(winterNoonish * 1000)),
              "http://print.test/doc-42.pdf?rand=" + QString::number(winterNoonish + 3600));
    EXPECT_EQ(RandStamp::appendTo("http://print.test/a.pdf", utc(winterNoonish * 1000)).section('=', 1).size(), 10);
}
