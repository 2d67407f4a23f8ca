#pragma once

#include "FakeScheduler.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <vector>

// What the updater did to the outside, in one time-stamped log that its fakes write: the order of
// steps that happen at the same moment shows as well as their times.
struct UpdateEvent
{
    int64_t at;
    QString what;
    bool operator==(const UpdateEvent &other) const { return at == other.at && what == other.what; }
};

inline std::ostream &operator<<(std::ostream &os, const UpdateEvent &e)
{
    return os << e.at << ":" << e.what.toStdString();
}

class UpdateEvents
{
public:
    explicit UpdateEvents(const FakeScheduler &clock) : m_clock(clock) {}

    void note(const QString &what) { events.push_back({m_clock.now(), what}); }
    void clear() { events.clear(); }

    std::vector<UpdateEvent> from(int64_t at) const
    {
        std::vector<UpdateEvent> result;
        std::copy_if(events.begin(), events.end(), std::back_inserter(result),
                     [at](const UpdateEvent &e) { return e.at >= at; });
        return result;
    }

    std::vector<UpdateEvent> events;

private:
    const FakeScheduler &m_clock;
};
