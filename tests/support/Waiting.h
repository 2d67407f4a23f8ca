#pragma once

#include <QtGlobal>

#include <functional>

// Polls a condition until it holds or the time is up; true when it held. The last look comes after
// the time is up, so a slow machine never fails a condition that did come true.
bool waitUntil(int timeoutMs, const std::function<bool()> &condition, int stepMs = 50);

// As waitUntil, with this thread's Qt event loop running meanwhile: for conditions that come true
// through Qt's events.
bool processEventsUntil(int timeoutMs, const std::function<bool()> &condition);

// Milliseconds since the epoch, for figures that compare times across processes.
qint64 nowMs();

// A step of a long program test: stops the test when the condition is false, naming the step and what
// it saw.
#define STEP(name, condition, detail)                                                                         \
    ASSERT_TRUE(condition) << "step failed: " << (name) << " - " << QString(detail).toStdString()
