/*
 * Counts abnormal renderer ends in a sliding minute: with ends at 0, 20000 and 50000 ms the third
 * shows the crash page, while a third at 60000 finds the first one dropped and loads again.
 */
#include "crash/RendererCrashRule.h"

namespace {
constexpr std::int64_t minuteMs = 60000;
constexpr std::size_t endsForCrashPage = 3;
} // namespace

RendererCrashRule::Action RendererCrashRule::onRendererEnded(RendererEvents::Ending ending, std::int64_t nowMs)
{
    if (ending == RendererEvents::Ending::Normal)
        return Action::Nothing;
    while (!m_recentEnds.empty() && nowMs - m_recentEnds.front() >= minuteMs)
        m_recentEnds.pop_front();
    m_recentEnds.push_back(nowMs);
    return m_recentEnds.size() >= endsForCrashPage ? Action::ShowCrashPage : Action::LoadAgain;
}
