#pragma once

#include "browser/BrowserEngine.h"

#include <functional>
#include <vector>

// Holds page events back while the portal selection runs and hands them on, in order, once it has
// requested the login page: the selection used to hold up the main thread, so a load that ended
// meanwhile (the loader page's) always came after it, and its caption after "ZAV Launcher :: Connect".
// Events that come before the gate has a target wait for it in the same way.
class PageEventGate : public PageEvents
{
public:
    PageEventGate() = default;
    explicit PageEventGate(PageEvents &target) : m_target(&target) {}

    // The page bridge, which may be made after the gate.
    void passTo(PageEvents &target);
    void hold() { m_holding = true; }
    void release();

    void onConsoleMessage(const QString &message) override;
    void onLoadFinished(const std::optional<QString> &mainFrameUrl) override;

private:
    bool waits() const { return m_holding || !m_target; }
    void passHeld();

    PageEvents *m_target = nullptr;
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
};
