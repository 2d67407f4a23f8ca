#include "loop/MainLoop.h"
#include "loop/QtScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The real scheduler over the Qt event loop: once a handler ends the program, nothing it scheduled
// may run, even when events are still processed afterwards (a modal loop, the destructors' own events).
// The rules' tests run on virtual time, which has no such afterwards.
TEST(MainLoop, NoTickOrQueuedWorkRunsAfterTheEndWasRequested)
{
    int argc = 1;
    char name[] = "main-loop";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;

    std::vector<std::string> ran;
    int ticks = 0;
    scheduler.startRepeating(10, [&] {
        ++ticks;
        ran.push_back("tick");
        if (ticks == 2) {
            scheduler.post([&] { ran.push_back("posted before the end"); });
            MainLoop::requestEnd(3);
        }
    });
    // A guard against a loop that never ends.
    QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(99); });

    EXPECT_FALSE(MainLoop::ending());
    EXPECT_EQ(application.exec(), 3);
    EXPECT_TRUE(MainLoop::ending());

    // Events still flow after the loop returned; the timer keeps firing underneath.
    scheduler.post([&] { ran.push_back("posted after the end"); });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_EQ(ran, (std::vector<std::string>{"tick", "tick"}));
}

// The launcher's window ends the program from its close handler, which may run while a modal box
// has its own loop open: the request must end that loop too, and the program with status 0.
TEST(MainLoop, AnEndRequestedInsideAModalLoopEndsEveryLoopWithStatusZero)
{
    int argc = 1;
    char name[] = "main-loop";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    std::vector<std::string> ran;
    QTimer::singleShot(10, &application, [&] {
        QEventLoop modal; // what a modal box's exec() runs
        QTimer::singleShot(10, &modal, [] { MainLoop::requestEnd(); });
        ran.push_back("modal ended with " + std::to_string(modal.exec()));
    });
    // A guard against a loop that never ends.
    QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(99); });

    EXPECT_EQ(application.exec(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"modal ended with 0"}));
    EXPECT_TRUE(MainLoop::ending());
}
