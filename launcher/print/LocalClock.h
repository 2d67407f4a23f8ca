#pragma once

#include <QDateTime>

// The computer's wall clock; tests give a fixed instant instead.
class LocalClock
{
public:
    virtual ~LocalClock() = default;
    // The current instant as local time (its offset from UTC is the one in force at that instant).
    virtual QDateTime now() const = 0;
};

class SystemLocalClock : public LocalClock
{
public:
    QDateTime now() const override;
};
