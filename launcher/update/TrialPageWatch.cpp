#include "update/TrialPageWatch.h"

#include "update/StartConfirmation.h"
#include "window/LauncherView.h"

TrialPageWatch::TrialPageWatch(StartConfirmation &confirmation, const LauncherView &view, PageEvents &next)
    : m_confirmation(confirmation), m_view(view), m_next(next)
{
}

void TrialPageWatch::onConsoleMessage(const QString &message)
{
    m_next.onConsoleMessage(message);
}

void TrialPageWatch::onLoadFinished(const std::optional<QString> &mainFrameUrl)
{
    // Any page shown confirms a version on trial, the offline page included: the launcher works, the
    // network does not.
    m_confirmation.onPageLoadFinished(mainFrameUrl, m_view.isShown() ? StartConfirmation::Window::Shown
                                                                     : StartConfirmation::Window::NotShown);
    m_next.onLoadFinished(mainFrameUrl);
}

void TrialPageWatch::onNetworkFailure(const std::optional<QString> &mainFrameUrl, const QString &failedUrl)
{
    // A page that could not be reached was not shown.
    m_next.onNetworkFailure(mainFrameUrl, failedUrl);
}
