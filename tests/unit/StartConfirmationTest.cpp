/*
 * Drives a StartConfirmation with page loads and window closes and counts what reaches two fakes,
 * the trial and the updater's start. During a trial the constructor takes the hold, the first
 * shown page that proves something records one confirmation, and the hold goes only when the
 * callback of that confirmation is run. A close before such a page marks the trial instead and
 * shuts the way to a later confirmation. Outside a trial none of these calls is made. Both tables
 * feed the same Load steps in order, since the outcome depends on what came first.
 */
#include "NamedRows.h"
#include "update/StartConfirmation.h"
#include "update/UpdateTrial.h"
#include "update/UpdaterStartHold.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {
const QString Loader = QStringLiteral("file:///opt/zav//assets/loader.html");
const QString CrashPage = QStringLiteral("file:///opt/zav/appdata/crash.html");
// The launcher's pages that prove nothing of the new version.
const QStringList ProvingNothing{Loader, CrashPage};

// The install's trial: on trial or not; a confirmation is recorded and finishes when the test says.
struct FakeTrial : UpdateTrial
{
    bool onTrial = true;
    // Keeps the done callbacks without running them, so a test can look at the state between the
    // request for a confirmation and its completion. The size is the number of confirm calls.
    std::vector<std::function<void()>> confirmations;

    bool isOnTrial() override { return onTrial; }
    void confirm(std::function<void()> done) override { confirmations.push_back(std::move(done)); }
    int closedEarlyMarks = 0;
    void markClosedBeforeFirstPage() override { ++closedEarlyMarks; }
};

// The updater's start, which a trial run holds until its confirmation.
struct FakeStartHold : UpdaterStartHold
{
    int holds = 0;
    int releases = 0;
    void holdUpdaterStart() override { ++holds; }
    void releaseUpdaterStart() override { ++releases; }
};

using Window = StartConfirmation::Window;

struct Load
{
    // An empty optional stands for a load without a main frame. The table gives a null QString the
    // same outcome, so neither form may confirm.
    std::optional<QString> url;
    Window window;
};

struct LoadCase
{
    const char *name;
    std::vector<Load> loads;
    bool confirms;
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class PageLoads : public ::testing::TestWithParam<LoadCase>
{
};

const QString Portal = QStringLiteral("https://portal.example.com/viewer2/login_v/index.php");
} // namespace

TEST_P(PageLoads, ConfirmTheTrialOnceWithTheFirstPageShown)
{
    FakeTrial trial;
    FakeStartHold updaterStart;
    // The fakes are declared before this object and so are destroyed after it.
    StartConfirmation confirmation(trial, ProvingNothing, updaterStart);
    ASSERT_EQ(updaterStart.holds, 1) << "a trial run holds its updater's start from the beginning";
    for (const Load &load : GetParam().loads)
        confirmation.onPageLoadFinished(load.url, load.window);

    // This has to be an ASSERT: front() below is undefined on an empty vector. A row with the
    // loader, the portal and a further portal page must still give 1, not 2.
    ASSERT_EQ(trial.confirmations.size(), GetParam().confirms ? 1u : 0u);
    EXPECT_EQ(updaterStart.releases, 0) << "released before the confirmation was made";
    if (GetParam().confirms) {
        // Runs the stored callback, which stands for the confirmation having been made. The
        // release count goes from 0 to 1 only here.
        trial.confirmations.front()();
        EXPECT_EQ(updaterStart.releases, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageLoads,
    ::testing::Values(
        LoadCase{"the portal's login page", {{Portal, Window::Shown}}, true},
        LoadCase{"a local page of ours beside the loader",
                 {{QStringLiteral("file:///opt/zav/assets/offline.html"), Window::Shown}}, true},
        LoadCase{"the loader page as the launcher asks for it", {{Loader, Window::Shown}}, false},
        LoadCase{"the loader page as the engine may spell it",
                 {{QStringLiteral("file:///opt/zav/assets/loader.html?x=1#top"), Window::Shown}}, false},
        LoadCase{"a blank page", {{QStringLiteral("about:blank"), Window::Shown}}, false},
        LoadCase{"the crash page, after the renderer kept ending",
                 {{Loader, Window::Shown}, {CrashPage, Window::Shown}, {CrashPage + "#again", Window::Shown}}, false},
        LoadCase{"no main frame", {{std::nullopt, Window::Shown}, {QString(), Window::Shown}}, false},
        LoadCase{"a page in a window no longer shown", {{Portal, Window::NotShown}}, false},
        LoadCase{"the loader first, then the portal, then more pages: one confirmation",
                 {{Loader, Window::Shown}, {Portal, Window::Shown}, {Portal + "?next", Window::Shown}}, true}),
    NamedRows());

TEST(StartConfirmation, OutsideATrialNothingIsConfirmedAndNothingWaits)
{
    FakeTrial trial;
    trial.onTrial = false;
    FakeStartHold updaterStart;
    StartConfirmation confirmation(trial, ProvingNothing, updaterStart);
    confirmation.onPageLoadFinished(Portal, Window::Shown);
    confirmation.onWindowClosing();
    EXPECT_TRUE(trial.confirmations.empty());
    EXPECT_EQ(trial.closedEarlyMarks, 0);
    EXPECT_EQ(updaterStart.holds, 0) << "the updater starts when it comes due";
    EXPECT_EQ(updaterStart.releases, 0);
}

namespace {
struct CloseCase
{
    const char *name;
    std::vector<Load> loadsBefore; // page loads before the close
    // Either 1 or 0, although the test closes the window twice: the second close must not add a
    // mark.
    int closedEarlyMarks;
    size_t confirmations; // after the close and a portal page that ends after it
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowClosing : public ::testing::TestWithParam<CloseCase>
{
};
} // namespace

TEST_P(WindowClosing, BeforeAnyPageTellsTheTrialOnceAndConfirmsNothingLater)
{
    FakeTrial trial;
    FakeStartHold updaterStart;
    StartConfirmation confirmation(trial, ProvingNothing, updaterStart);
    for (const Load &load : GetParam().loadsBefore)
        confirmation.onPageLoadFinished(load.url, load.window);
    confirmation.onWindowClosing();
    confirmation.onWindowClosing(); // the window manager may ask again while the browser closes
    // The portal page would confirm by itself, so a count of 0 here shows that the earlier close
    // settled the matter. In the row where the portal had already loaded, the count stays at 1.
    confirmation.onPageLoadFinished(Portal, Window::Shown);

    EXPECT_EQ(trial.closedEarlyMarks, GetParam().closedEarlyMarks);
    EXPECT_EQ(trial.confirmations.size(), GetParam().confirmations);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowClosing,
    ::testing::Values(CloseCase{"before anything loaded", {}, 1, 0},
                      CloseCase{"with only the loader page shown", {{Loader, Window::Shown}}, 1, 0},
                      CloseCase{"after the portal page showed", {{Portal, Window::Shown}}, 0, 1}),
    NamedRows());
