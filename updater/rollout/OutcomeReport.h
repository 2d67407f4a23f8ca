#pragma once

#include "rollout/FailureEvent.h"

#include <QString>

#include <functional>

// Where the update driver tells of an update that did not stand. Main thread only; nothing in it
// waits on the network.
class OutcomeReport
{
public:
    virtual ~OutcomeReport() = default;

    // from: the version installed before; to: the one offered.
    virtual void report(FailureEvent::Outcome outcome, FailureEvent::Reason reason, const QString &from,
                        const QString &to) = 0;
    // done runs on the main thread once nothing is on its way (at once when nothing is), so that a
    // program that ends by itself does not cut a report short.
    virtual void whenSettled(std::function<void()> done) = 0;
};
