#include "ui/UpdaterWindow.h"
#include "loop/QtScheduler.h"
#include "Waiting.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
struct RecordedEvents : UpdaterViewEvents
{
    int clicks = 0;
    int windowCloses = 0;
    int failureBoxCloses = 0;

    void onInstallClicked() override { ++clicks; }
    void onWindowClosed() override { ++windowCloses; }
    void onFailureMessageClosed() override { ++failureBoxCloses; }
};

QMessageBox *visibleMessageBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

struct Closing
{
    const char *name;
    std::function<void(QMessageBox &)> close;
};
} // namespace

// The failure box opens without holding its caller in a loop of its own: the driver's timers and
// the download's ends go on meanwhile. Its close, by its button or by its title bar, is reported
// once, and the offer window stays.
TEST(UpdaterWindow, TheFailureBoxReturnsAtOnceAndReportsItsClose)
{
    XvfbApplication desktop(XvfbServer::WindowManager::Openbox);
    ASSERT_TRUE(desktop.isRunning());

    const Closing closings[] = {
        {"its button", [](QMessageBox &box) { box.button(QMessageBox::Ok)->click(); }},
        {"its title bar", [](QMessageBox &box) { box.close(); }},
    };
    for (const Closing &closing : closings) {
        SCOPED_TRACE(closing.name);
        QtScheduler scheduler;
        UpdaterWindow window(scheduler);
        RecordedEvents events;
        window.setEventHandler(&events);
        window.showOffer();
        ASSERT_TRUE(processEventsUntil(5000, [&] { return window.isVisible(); }));

        // A box that held the call would be closed from here, and the call come back too late.
        bool returned = false;
        bool closedWhileInTheCall = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QMessageBox *box = visibleMessageBox(); box && !returned) {
                closedWhileInTheCall = true;
                box->close();
            }
        });
        guard.start(5000);
        window.showFailureMessage();
        returned = true;
        EXPECT_FALSE(closedWhileInTheCall) << "the box held the call until it was closed";

        QPointer<QMessageBox> box;
        ASSERT_TRUE(processEventsUntil(5000, [&] { return (box = visibleMessageBox()) != nullptr; })) << "no box";
        EXPECT_EQ(box->text(), QStringLiteral("При обновлении программы произошла ошибка :("));
        EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
        EXPECT_TRUE(box->isModal());
        EXPECT_EQ(events.failureBoxCloses, 0);

        closing.close(*box);
        EXPECT_TRUE(processEventsUntil(5000, [&] { return events.failureBoxCloses > 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull()) << "the closed box stays";
        EXPECT_EQ(events.failureBoxCloses, 1);
        EXPECT_EQ(events.windowCloses, 0);
        EXPECT_TRUE(window.isVisible());
    }
}
