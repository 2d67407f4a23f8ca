#pragma once

#include "browser/BrowserEngine.h"

class LauncherView;
class StartConfirmation;

// Shows the start confirmation every main-frame load end, with whether the window is shown, on the
// pages' way to the page bridge. Everything passes on unchanged.
class TrialPageWatch : public PageEvents
{
public:
    TrialPageWatch(StartConfirmation &confirmation, const LauncherView &view, PageEvents &next);

    void onConsoleMessage(const QString &message) override;
    void onLoadFinished(const std::optional<QString> &mainFrameUrl) override;
    void onNetworkFailure(const std::optional<QString> &mainFrameUrl, const QString &failedUrl) override;

private:
    StartConfirmation &m_confirmation;
    const LauncherView &m_view;
    PageEvents &m_next;
};
