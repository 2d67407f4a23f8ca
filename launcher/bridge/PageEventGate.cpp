/*
 * Passes page events straight on or stores them as closures, which run in order of arrival once
 * there is a target and no hold.
 */
#include "bridge/PageEventGate.h"

void PageEventGate::passTo(PageEvents &target)
{
    m_target = &target;
    if (!m_holding)
        passHeld();
}

void PageEventGate::release()
{
    m_holding = false;
    if (m_target)
        passHeld();
}

void PageEventGate::passHeld()
{
    // A handler may raise more events; they queue behind the held ones.
    std::vector<std::function<void()>> held;
    // Emptied first, so that an event stored during the loop cannot disturb the vector being
    // walked.
    held.swap(m_held);
    for (const auto &event : held)
        event();
}

void PageEventGate::onConsoleMessage(const QString &message)
{
    // The closure reads m_target when it runs, so an event can be stored before a target is set.
    if (waits())
        m_held.push_back([this, message] { m_target->onConsoleMessage(message); });
    else
        m_target->onConsoleMessage(message);
}

void PageEventGate::onLoadFinished(const std::optional<QString> &mainFrameUrl)
{
    if (waits())
        m_held.push_back([this, mainFrameUrl] { m_target->onLoadFinished(mainFrameUrl); });
    else
        m_target->onLoadFinished(mainFrameUrl);
}
