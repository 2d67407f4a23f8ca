/*
 * Checks that a PageEventGate hands page events straight to the page behind it, keeps them back
 * after hold(), and delivers them in their order of arrival on release(), after which events pass
 * directly again.
 */
#include "bridge/PageEventGate.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {
class RecordingPage : public PageEvents
{
public:
    void onConsoleMessage(const QString &message) override { events << "console " + message; }
    void onLoadFinished(const std::optional<QString> &url) override
    {
        // Writes a missing address as its own text, so a held event that lost its empty state
        // would show.
        events << "load end " + url.value_or(QStringLiteral("<no main frame>"));
    }
    QStringList events;
};
} // namespace

TEST(PageEventGate, PassesEventsStraightOnUnlessHeld)
{
    RecordingPage page;
    PageEventGate gate(page);
    gate.onLoadFinished(QStringLiteral("file:///loader.html"));
    gate.onConsoleMessage(QStringLiteral("hello"));
    EXPECT_EQ(page.events, (QStringList{"load end file:///loader.html", "console hello"}));
}

TEST(PageEventGate, HeldEventsFollowTheReleaseInTheOrderTheyCame)
{
    RecordingPage page;
    PageEventGate gate(page);
    gate.hold();
    gate.onLoadFinished(QStringLiteral("file:///loader.html"));
    gate.onConsoleMessage(QStringLiteral("first"));
    // A different kind of event on either side of the console message proves one common order, not
    // one per kind.
    gate.onLoadFinished(std::nullopt);
    EXPECT_TRUE(page.events.isEmpty()) << "nothing while the selection runs";

    gate.release();
    EXPECT_EQ(page.events, (QStringList{"load end file:///loader.html", "console first", "load end <no main frame>"}));
    gate.onConsoleMessage(QStringLiteral("after"));
    EXPECT_EQ(page.events.last(), QStringLiteral("console after"));
}
