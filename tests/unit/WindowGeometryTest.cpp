/*
 * Runs the window size rules against a fake window and a real settings file in a temporary folder.
 * `Created` joins the two and performs the sizing at startup; the tests then resize or move the
 * window and compare its size, its maximized state and the file. A resize goes from the fake
 * window to `onResized`, which may set a dimension and so re-enter the window before the first
 * call returns. Saving comes before the clamp and the fitting, which is why the file and the
 * window can end with different sizes.
 */
#include "window/GeometryWindow.h"
#include "config/IniFile.h"
#include "NamedRows.h"
#include "window/WindowGeometry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {
// A window that behaves like the real one where the rules depend on it: the minimum-size
// constraint applies to every size, and every change raises the resize notification at once,
// inside the call that made it.
class FakeWindow : public GeometryWindow
{
public:
    QSize size{830, 650};
    QSize minimum{600, 600};
    QRect area{0, 0, 1280, 984};
    int screen = 1280;
    bool maximized = false;
    // Must be set before `move()`, which uses it unchecked; `resizeTo` without it just changes the
    // size.
    WindowGeometry *geometry = nullptr;
    QStringList reports; // errors the rules reported, as the window is given them

    QSize outerSize() const override { return size; }
    bool isMaximized() const override { return maximized; }
    // Width and height change separately, so setting both can raise two notifications, the first
    // with the old height still in place.
    void setWidth(int width) override { resizeTo(QSize(width, size.height())); }
    void setHeight(int height) override { resizeTo(QSize(size.width(), height)); }
    // Sets the flag alone: no size change and no notification, so a test that needs the maximized
    // frame resizes the window itself.
    void setMaximized() override { maximized = true; }
    QRect workArea() const override { return area; }
    int screenWidth() const override { return screen; }

    void resizeTo(QSize wanted)
    {
        wanted = wanted.expandedTo(minimum);
        // An unchanged size raises nothing. This is what ends the recursion once the rules ask for
        // the size the window already has.
        if (wanted == size)
            return;
        size = wanted;
        if (!geometry)
            return;
        // Counts nested notifications, not resizes in total. At the 21st level the test fails and
        // the rules are not called again, so rules that keep correcting each other end in a
        // failure instead of a stack overflow.
        if (++m_depth > 20) {
            ADD_FAILURE() << "resize notifications do not come to rest";
        } else if (!geometry->onResized()) {
            reports << geometry->error();
        }
        --m_depth;
    }
    void move()
    {
        if (!geometry->onMoved())
            reports << geometry->error();
    }

private:
    int m_depth = 0;
};

class Settings
{
public:
    Settings()
    {
        // `QTemporaryDir` does not create missing parent folders, so the work folder has to exist
        // first; that is why `m_dir` is an optional filled in here. The settings live one level
        // down, in `app`, so that `breakWrites` can replace that folder while the temporary one
        // stays.
        QDir().mkpath(QStringLiteral(ZAV_TEST_WORK_DIR));
        m_dir.emplace(QStringLiteral(ZAV_TEST_WORK_DIR "/geometry-XXXXXX"));
        QDir(m_dir->path()).mkdir(QStringLiteral("app"));
    }
    QString path() const { return m_dir->filePath(QStringLiteral("app/settings.ini")); }
    void write(const char *content) const
    {
        QFile file(path());
        // A failed assertion returns from this function alone; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    bool exists() const { return QFile::exists(path()); }
    QSize saved() const
    {
        // Reads the file anew on each call, so it shows what is on disk. Missing values come back
        // as 0.
        const IniFile ini(path());
        return QSize(ini.readInteger("windowstate", "width", 0), ini.readInteger("windowstate", "height", 0));
    }
    // From now on no write can succeed: the program folder has become a file.
    void breakWrites() const
    {
        // The folder has to go before a file can take its name. Any settings file in it is lost
        // too.
        QDir(m_dir->filePath(QStringLiteral("app"))).removeRecursively();
        QFile file(m_dir->filePath(QStringLiteral("app")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

private:
    std::optional<QTemporaryDir> m_dir;
};

// The member order matters: `geometry` is built on the other two and, being declared last, is
// destroyed first.
struct Created
{
    Settings settings;
    FakeWindow window;
    std::optional<WindowGeometry> geometry;

    explicit Created(const char *file, QRect area = {0, 0, 1280, 984}, int screen = 1280)
    {
        if (file)
            settings.write(file);
        window.area = area;
        window.screen = screen;
        geometry.emplace(window, settings.path());
        // Attached before the sizing, so the notifications raised during creation already reach
        // the rules and can save.
        window.geometry = &*geometry;
        geometry->sizeFromSettings();
    }
};
} // namespace

struct CreateCase
{
    const char *name;
    const char *file; // nullptr: no settings file
    QSize size;
    bool maximized;
};

class CreationCases : public ::testing::TestWithParam<CreateCase>
{
};

TEST_P(CreationCases, SizesTheWindowFromTheSavedSize)
{
    const CreateCase &c = GetParam();
    Created created(c.file); // work area 1280 x 984 on a 1280-wide screen
    EXPECT_EQ(created.window.size, c.size);
    EXPECT_EQ(created.window.maximized, c.maximized);
    EXPECT_TRUE(created.window.reports.isEmpty());
}

// The widths step over two limits: 1280 stays normal and 1281 maximizes; 1300 is kept and 1301 is
// fitted to the work area. `HexWidth` reads 0x3e8 as 1000. A zero or negative dimension discards
// the saved pair in favour of the work area.
INSTANTIATE_TEST_SUITE_P(
    Table, CreationCases,
    ::testing::Values(CreateCase{"NoFile", nullptr, {1280, 984}, false},
                      CreateCase{"Saved", "[windowstate]\nwidth=1000\nheight=700\n", {1000, 700}, false},
                      CreateCase{"HexWidth", "[windowstate]\nwidth=0x3e8\nheight=700\n", {1000, 700}, false},
                      CreateCase{"ZeroWidth", "[windowstate]\nwidth=0\nheight=700\n", {1280, 984}, false},
                      CreateCase{"NegativeHeight", "[windowstate]\nwidth=1000\nheight=-1\n", {1280, 984}, false},
                      // Height 0 still lets the saved width maximize and fit.
                      CreateCase{"WideWithoutHeight", "[windowstate]\nwidth=1400\nheight=0\n", {1280, 984}, true},
                      CreateCase{"ScreenWidth", "[windowstate]\nwidth=1280\nheight=900\n", {1280, 900}, false},
                      CreateCase{"ScreenWidthPlusOne", "[windowstate]\nwidth=1281\nheight=900\n", {1281, 900}, true},
                      CreateCase{"WorkAreaPlus20", "[windowstate]\nwidth=1300\nheight=1000\n", {1300, 1000}, true},
                      CreateCase{"WorkAreaPlus21", "[windowstate]\nwidth=1301\nheight=1000\n", {1280, 984}, true},
                      CreateCase{"BelowMinimum", "[windowstate]\nwidth=300\nheight=300\n", {600, 600}, false}),
    NamedRows());

TEST(WindowGeometry, FirstRunCreatesTheFileWithTheWorkAreaSize)
{
    Created created(nullptr);
    EXPECT_EQ(created.settings.saved(), QSize(1280, 984));
}

// The minimum turns 300 x 300 into 600 x 600, and a width of 600 is not above the saving limit. So
// neither creation, the move nor the resize to 600 x 800 touches the file.
TEST(WindowGeometry, HandSavedSmallSizeOpensAtMinimumAndSavesNothingAtWidth600)
{
    Created created("[windowstate]\nwidth=300\nheight=300\n");
    created.window.move();
    created.window.resizeTo({600, 800});
    EXPECT_EQ(created.settings.saved(), QSize(300, 300));
}

// The work area is 460 high, but the window raises that to 600. The rules must accept 800 x 600
// instead of asking for 460 again and again.
TEST(WindowGeometry, WorkAreaBelowMinimumComesToRestAtTheMinimum)
{
    Created created(nullptr, QRect(0, 40, 800, 460), 800);
    EXPECT_EQ(created.window.size, QSize(800, 600));
    EXPECT_EQ(created.settings.saved(), QSize(800, 600));
}

struct ResizeCase
{
    const char *name;
    const char *file;
    QSize minimum; // of the fake window
    QSize userSize;
    QSize size;  // afterwards
    // Can differ from `size`: 900 x 500 is saved first, then clamped to 600 x 600, and at width
    // 600 nothing more is saved.
    QSize saved; // in the file afterwards
};

class ResizeCases : public ::testing::TestWithParam<ResizeCase>
{
};

TEST_P(ResizeCases, SavesAboveWidth600AndKeepsTheRules)
{
    const ResizeCase &c = GetParam();
    Created created(c.file);
    // Changed after creation, so the startup sizing still ran with the 600 x 600 minimum. With {0,
    // 0} the window no longer enforces a size, and the clamp in the rules has to do it.
    created.window.minimum = c.minimum;
    created.window.maximized = false; // a window the user resizes is in its normal state
    created.window.resizeTo(c.userSize);
    EXPECT_EQ(created.window.size, c.size);
    EXPECT_EQ(created.settings.saved(), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResizeCases,
    ::testing::Values(
        ResizeCase{"Width600SavesNothing", "[windowstate]\nwidth=1000\nheight=700\n", {600, 600}, {600, 900}, {600, 900},
                   {1000, 700}},
        ResizeCase{"Width601Saves", "[windowstate]\nwidth=1000\nheight=700\n", {600, 600}, {601, 650}, {601, 650},
                   {601, 650}},
        // Only the width decides; the height goes along whatever it is.
        ResizeCase{"HeightBelow600Saved", "[windowstate]\nwidth=1000\nheight=700\n", {0, 0}, {900, 500}, {600, 600},
                   {900, 500}},
        ResizeCase{"FittedForTheRun", "[windowstate]\nwidth=1301\nheight=1000\n", {600, 600}, {900, 700}, {1280, 984},
                   {1280, 984}},
        ResizeCase{"WorkAreaPlus20NotFitted", "[windowstate]\nwidth=1300\nheight=1000\n", {600, 600}, {900, 700},
                   {900, 700}, {900, 700}},
        // Without a constraint the clamp sets both dimensions, even when only one was short.
        ResizeCase{"ClampWidth", "[windowstate]\nwidth=1000\nheight=700\n", {0, 0}, {599, 900}, {600, 600}, {1000, 700}},
        ResizeCase{"ClampHeight", "[windowstate]\nwidth=1000\nheight=700\n", {0, 0}, {800, 599}, {600, 600},
                   {800, 599}},
        ResizeCase{"Exactly600NotClamped", "[windowstate]\nwidth=1000\nheight=700\n", {0, 0}, {600, 600}, {600, 600},
                   {1000, 700}}),
    NamedRows());

// The first resize leaves a width of 1280 in the file, which by itself would not cause fitting.
// The later sizes still snap back, so the decision made at creation has to last for the run.
TEST(WindowGeometry, FittingHoldsOnEveryResizeOfTheRun)
{
    Created created("[windowstate]\nwidth=1301\nheight=1000\n");
    created.window.maximized = false; // restored by the user
    for (const QSize userSize : {QSize(700, 650), QSize(1100, 900), QSize(640, 980)}) {
        created.window.resizeTo(userSize);
        EXPECT_EQ(created.window.size, QSize(1280, 984));
    }
    EXPECT_EQ(created.settings.saved(), QSize(1280, 984));
}

TEST(WindowGeometry, MoveSavesOnlyAbove600)
{
    Created created("[windowstate]\nwidth=1000\nheight=700\n");
    // Assigned directly, past `resizeTo`, so no resize notification can save the size and the move
    // alone is tested.
    created.window.size = QSize(600, 900);
    created.window.move();
    EXPECT_EQ(created.settings.saved(), QSize(1000, 700));
    created.window.size = QSize(601, 900);
    created.window.move();
    EXPECT_EQ(created.settings.saved(), QSize(601, 900));
}

struct MaximizedCase
{
    const char *name;
    QRect area;
    int screen;
    QSize outer; // the maximized window's frame as the window reports it
    // The width is the screen width plus one and the height is that of the work area: a frame of
    // 1296 x 1000 is saved as 1281 x 984.
    QSize saved;
};

class MaximizedCases : public ::testing::TestWithParam<MaximizedCase>
{
};

// Whatever frame the window manager leaves on a maximized window, it is saved wider than the screen.
TEST_P(MaximizedCases, MaximizedWindowIsSavedWiderThanTheScreen)
{
    const MaximizedCase &c = GetParam();
    Created created("[windowstate]\nwidth=1000\nheight=700\n", c.area, c.screen);
    // Set before the resize, because the notification saves at once and must find the window
    // maximized.
    created.window.maximized = true;
    created.window.resizeTo(c.outer);
    EXPECT_EQ(created.settings.saved(), c.saved);
    created.window.move();
    EXPECT_EQ(created.settings.saved(), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaximizedCases,
    ::testing::Values(MaximizedCase{"FrameFillsTheWorkArea", {0, 0, 1280, 800}, 1280, {1280, 800}, {1281, 800}},
                      MaximizedCase{"FrameBeyondTheScreen", {0, 0, 1280, 984}, 1280, {1296, 1000}, {1281, 984}},
                      MaximizedCase{"PanelBesideTheWorkArea", {48, 0, 1232, 800}, 1280, {1232, 800}, {1281, 800}},
                      MaximizedCase{"PanelAboveTheWorkArea", {0, 30, 1280, 770}, 1280, {1280, 770}, {1281, 770}}),
    NamedRows());

TEST(WindowGeometry, MaximizedAtTheEndStartsTheNextRunMaximized)
{
    Created first("[windowstate]\nwidth=1000\nheight=700\n", {0, 0, 1280, 800}, 1280);
    first.window.maximized = true;
    first.window.resizeTo({1280, 800});
    QFile file(first.settings.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The next `Created` gets a temporary folder of its own, so the file's content is carried over
    // by hand.
    const QByteArray carried = file.readAll();

    Created next(carried.constData(), {0, 0, 1280, 800}, 1280);
    EXPECT_TRUE(next.window.maximized);
    // Not fitted: it restores to the saved size.
    EXPECT_EQ(next.window.size, QSize(1281, 800));
}

// Built without `Created`, which would call `sizeFromSettings`. A width of 900 is above the limit,
// so only the missing creation step keeps the file from being written.
TEST(WindowGeometry, NothingIsSavedBeforeCreation)
{
    Settings settings;
    FakeWindow window;
    WindowGeometry geometry(window, settings.path());
    window.geometry = &geometry;
    window.resizeTo({900, 700});
    window.move();
    EXPECT_FALSE(settings.exists());
}

TEST(WindowGeometry, FailedWriteStopsTheHandlerAndIsReported)
{
    // A width of 1301 turns fitting on, so 900 x 700 would become 1280 x 984 if the handler went
    // on after the failed write.
    Created created("[windowstate]\nwidth=1301\nheight=1000\n");
    created.settings.breakWrites();
    const QString expected = QStringLiteral("Unable to write to ") + created.settings.path();

    created.window.resizeTo({900, 700});
    // The fitting rule did not run: the window keeps the size it has.
    EXPECT_EQ(created.window.size, QSize(900, 700));
    EXPECT_EQ(created.window.reports, QStringList{expected});

    // A second failure is reported again with the same text, not suppressed.
    created.window.move();
    EXPECT_EQ(created.window.reports, (QStringList{expected, expected}));
}

// With nothing to read, the work area size applies: 830 x 650 becomes 1280 x 650, then 1280 x 984.
// The failed save after the first step must not prevent the second.
TEST(WindowGeometry, CreationInAFolderThatCannotBeWrittenStillSizesTheWindow)
{
    Settings settings;
    settings.breakWrites();
    FakeWindow window;
    WindowGeometry geometry(window, settings.path());
    window.geometry = &geometry;
    geometry.sizeFromSettings();
    EXPECT_EQ(window.size, QSize(1280, 984));
    // Each of the two notifications (width, then height) reported its own failure.
    EXPECT_EQ(window.reports.size(), 2);
}

