#pragma once

#include "browser/RendererEvents.h"

#include <cstdint>
#include <deque>

// What the window does when the page's renderer ends: an abnormal end (a crash, a kill, the kernel's
// out-of-memory kill) loads the page again at once, as browsers do; when that keeps happening (the third
// abnormal end within a minute) the launcher's crash page shows instead, so that a page that crashes the
// renderer every time cannot loop. A normal end asks for nothing.
class RendererCrashRule
{
public:
    enum class Action { Nothing, LoadAgain, ShowCrashPage };

    // nowMs: a monotonic clock's reading.
    Action onRendererEnded(RendererEvents::Ending ending, std::int64_t nowMs);

private:
    std::deque<std::int64_t> m_recentEnds;
};
