/*
 * Checks the zoom ladder by itself, then the level object that keeps its value in a settings file.
 * The ladder tests call stepIn() and stepOut() as plain functions of a percentage. The level tests
 * write an INI file, build a ZoomLevel on its path and look at the percentage, the file's bytes
 * and the calls to the changed handler. The table tests share one pattern: a struct per row, a
 * TEST_P body, and NamedRows given to gtest as the name generator.
 */
#include "zoom/ZoomLadder.h"
#include "zoom/ZoomLevel.h"
#include "NamedRows.h"
#include "TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A file that cannot be opened reads as an empty array, so a comparison with expected text fails
// instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One start percentage with the result expected in each direction; both calls start from the same
// value, not from each other's result.
struct StepCase
{
    std::string name;
    int from;
    int in;
    int out;
};

class ZoomLadderTest : public testing::TestWithParam<StepCase>
{
};

TEST_P(ZoomLadderTest, StepsInAndOutLikeABrowser)
{
    const StepCase &c = GetParam();
    EXPECT_EQ(ZoomLadder::stepIn(c.from), c.in);
    EXPECT_EQ(ZoomLadder::stepOut(c.from), c.out);
}

// A value off the ladder goes to its nearest neighbour in the direction asked: 120 gives 125 or
// 110. At the ends a step returns the end itself, so 25 steps out to 25 and 500 steps in to 500.
INSTANTIATE_TEST_SUITE_P(Table, ZoomLadderTest,
                         testing::Values(StepCase{"from 100", 100, 110, 90}, StepCase{"from 110", 110, 125, 100},
                                         StepCase{"from 67", 67, 75, 50}, StepCase{"from 300", 300, 400, 250},
                                         StepCase{"between steps", 120, 125, 110},
                                         StepCase{"smallest stays", 25, 33, 25},
                                         StepCase{"largest stays", 500, 500, 400}),
                         NamedRows());

// Starts at 25 and feeds each result back into stepIn(), so a skipped or doubled step shows up in
// the list. The loop ends only by reaching maximumPercent exactly.
TEST(ZoomLadder, TheWholeLadderIsWalkedEndToEnd)
{
    std::vector<int> up{25};
    while (up.back() != ZoomLadder::maximumPercent)
        up.push_back(ZoomLadder::stepIn(up.back()));
    EXPECT_EQ(up, (std::vector<int>{25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400, 500}));
}

struct StoredCase
{
    std::string name;
    // A null array means that no file is written at all, which is how the "no file" row differs
    // from a file without the key.
    QByteArray settings;
    int percent;
};

class ZoomStoredTest : public testing::TestWithParam<StoredCase>
{
};

TEST_P(ZoomStoredTest, TheStoredLevelIsTakenWhenUsable)
{
    const QString path = freshWorkFolder(QStringLiteral("zoom")) + "/settings.ini";
    if (!GetParam().settings.isNull())
        ASSERT_TRUE(writeFile(path, GetParam().settings));
    EXPECT_EQ(ZoomLevel(path).percent(), GetParam().percent);
}

// Usable values are whole numbers from 25 to 500, both ends included. They need not be steps: 120
// is kept as it is and not rounded to 125 or 110. Anything else gives 100, not the nearest end, so
// 900 does not become 500. Section and key match in any letter case, and quotes around the number
// are dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, ZoomStoredTest,
    testing::Values(StoredCase{"no file", QByteArray(), 100}, StoredCase{"no view section", "[windowstate]\nwidth=900\n", 100},
                    StoredCase{"a step", "[view]\nzoom=150\n", 150}, StoredCase{"between steps", "[view]\nzoom=120\n", 120},
                    StoredCase{"either end", "[VIEW]\nZoom=25\n", 25}, StoredCase{"quoted", "[view]\nzoom=\"500\"\n", 500},
                    StoredCase{"below the ladder", "[view]\nzoom=10\n", 100},
                    StoredCase{"above the ladder", "[view]\nzoom=900\n", 100},
                    StoredCase{"negative", "[view]\nzoom=-150\n", 100},
                    StoredCase{"not a number", "[view]\nzoom=big\n", 100},
                    StoredCase{"a fraction", "[view]\nzoom=1.5\n", 100},
                    StoredCase{"with a percent sign", "[view]\nzoom=150%\n", 100},
                    StoredCase{"empty", "[view]\nzoom=\n", 100},
                    StoredCase{"in another section", "[program]\nzoom=150\n", 100}),
    NamedRows());

class ZoomLevelTest : public testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so freshWorkFolder() runs again before each
    // body.
    QString path = freshWorkFolder(QStringLiteral("zoom")) + "/settings.ini";
};

TEST_F(ZoomLevelTest, EachChangeIsKeptAtOnceBesideTheOtherSettingsAndAnnounced)
{
    ASSERT_TRUE(writeFile(path, "[program]\nversion_major=1\nversion_minor=2\n[windowstate]\nwidth=900\n"));
    ZoomLevel level(path);
    std::vector<int> announced;
    level.setChangedHandler([&](int percent) { announced.push_back(percent); });

    level.zoomIn();
    level.zoomIn();
    // The file has no view section, so the level starts at 100 and two steps lead over 110 to 125.
    // The existing sections must stay byte for byte, with the new one appended after a blank line.
    EXPECT_EQ(readAll(path), "[program]\nversion_major=1\nversion_minor=2\n[windowstate]\nwidth=900\n\n[view]\nzoom=125\n");
    EXPECT_DOUBLE_EQ(level.factor(), 1.25);
    level.zoomOut();
    // A second object reads the file while the first still lives, which shows that the step was
    // written at once and not on destruction.
    EXPECT_EQ(ZoomLevel(path).percent(), 110) << "the next start's level";
    level.reset();
    level.reset(); // no change, nothing announced
    EXPECT_EQ(ZoomLevel(path).percent(), 100);
    // Five calls give four announcements: 110 and 125 in, 110 out, then 100 from the first reset.
    EXPECT_EQ(announced, (std::vector<int>{110, 125, 110, 100}));
}

TEST_F(ZoomLevelTest, AtTheLadderEndsNothingChanges)
{
    ASSERT_TRUE(writeFile(path, "[view]\nzoom=500\n"));
    ZoomLevel level(path);
    int announced = 0;
    level.setChangedHandler([&](int) { ++announced; });
    level.zoomIn();
    EXPECT_EQ(level.percent(), 500);
    EXPECT_EQ(announced, 0);
}

struct WheelCase
{
    std::string name;
    // One entry per wheel event, in Qt's units, where a usual mouse notch is 120.
    std::vector<int> deltas;
    int percent;
};

class ZoomWheelTest : public testing::TestWithParam<WheelCase>
{
};

TEST_P(ZoomWheelTest, ANotchIsAStep)
{
    ZoomLevel level(freshWorkFolder(QStringLiteral("zoom")) + "/settings.ini");
    for (const int delta : GetParam().deltas)
        level.wheel(delta);
    EXPECT_EQ(level.percent(), GetParam().percent);
}

// Deltas add up until they reach 120: 40 + 40 + 39 is 119 and leaves 100, while one unit more
// gives 110. A single event of 240 counts as two steps, 100 to 110 to 125. In the row that turns
// back, no run in one direction reaches 120.
INSTANTIATE_TEST_SUITE_P(
    Table, ZoomWheelTest,
    testing::Values(WheelCase{"one notch away", {120}, 110}, WheelCase{"one notch towards", {-120}, 90},
                    WheelCase{"two notches in one event", {240}, 125},
                    WheelCase{"touchpad deltas add up", {40, 40, 39}, 100},
                    WheelCase{"touchpad deltas reach a notch", {40, 40, 40}, 110},
                    WheelCase{"a turn back starts afresh", {100, -100, 100}, 100},
                    WheelCase{"sideways only", {0, 0}, 100}),
    NamedRows());

} // namespace
