#pragma once

#include "FakeScheduler.h"
#include "desktop/ProcessStarter.h"

#include <QStringList>

#include <ostream>
#include <vector>

// Records every start instead of starting anything: when (on the virtual clock, when it has one),
// which program and which arguments.
class FakeProcessStarter : public ProcessStarter
{
public:
    struct Start
    {
        int64_t at;
        QString program;
        QStringList arguments;
        bool operator==(const Start &o) const { return at == o.at && program == o.program && arguments == o.arguments; }
    };

    explicit FakeProcessStarter(const FakeScheduler *clock = nullptr) : m_clock(clock) {}

    void start(const QString &program, const QStringList &arguments) override
    {
        starts.push_back({m_clock ? m_clock->now() : 0, program, arguments});
    }

    // "program argument argument", one line a start.
    QStringList started() const
    {
        QStringList lines;
        for (const Start &s : starts)
            lines << s.program + (s.arguments.isEmpty() ? QString() : " " + s.arguments.join(' '));
        return lines;
    }

    std::vector<Start> starts;

private:
    const FakeScheduler *m_clock;
};

inline void PrintTo(const FakeProcessStarter::Start &s, std::ostream *os)
{
    *os << s.at << " " << s.program.toStdString() << " [" << s.arguments.join("|").toStdString() << "]";
}
