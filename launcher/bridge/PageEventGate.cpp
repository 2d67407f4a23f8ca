#include "bridge/PageEventGate.h"

void PageEventGate::release()
{
    m_holding = false;
    // A handler may raise more events; they queue behind the held ones.
    std::vector<std::function<void()>> held;
    held.swap(m_held);
    for (const auto &event : held)
        event();
}

void PageEventGate::onConsoleMessage(const QString &message)
{
    if (m_holding)
        m_held.push_back([this, message] { m_target.onConsoleMessage(message); });
    else
        m_target.onConsoleMessage(message);
}

void PageEventGate::onLoadFinished(const std::optional<QString> &mainFrameUrl)
{
    if (m_holding)
        m_held.push_back([this, mainFrameUrl] { m_target.onLoadFinished(mainFrameUrl); });
    else
        m_target.onLoadFinished(mainFrameUrl);
}
