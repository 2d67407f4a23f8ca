#include "PortalSelectionRunner.h"

#include "BodyProber.h"
#include "PortalSelector.h"

PortalSelectionRunner::PortalSelectionRunner(Scheduler &scheduler, BodyProber &prober, Endpoints endpoints,
                                             std::function<QString()> localeName)
    : m_prober(prober), m_endpoints(std::move(endpoints)), m_localeName(std::move(localeName)), m_job(scheduler)
{
}

void PortalSelectionRunner::start()
{
    if (m_started || m_cancelled)
        return;
    m_started = true;
    m_job.start([this](const BackgroundJob::CancelFlag &cancelled, const BackgroundJob::Post &post) {
        m_prober.setCancelFlag(&cancelled);
        QString base;
        QString loginUrl;
        PortalSelector selector(m_prober, m_endpoints, m_localeName,
                                {[&](const QString &caption) { post([this, caption] { onCaption(caption); }); },
                                 [&](const QString &url) { loginUrl = url; }},
                                base);
        selector.selectPortal();
        m_prober.setCancelFlag(nullptr);
        return std::function<void()>([this, selected = Selected{base, loginUrl}] { onSelected(selected); });
    });
}

void PortalSelectionRunner::deliverTo(Window window)
{
    if (m_cancelled)
        return;
    m_window = std::move(window);
    start();
    const QStringList captions = std::exchange(m_heldCaptions, {});
    for (const QString &caption : captions)
        m_window->setCaption(caption);
    if (const std::optional<Selected> selected = std::exchange(m_heldSelection, std::nullopt))
        m_window->loadLoginPage(selected->base, selected->loginUrl);
}

void PortalSelectionRunner::cancel()
{
    m_cancelled = true;
    m_job.cancel();
    m_window.reset();
    m_heldCaptions.clear();
    m_heldSelection.reset();
}

void PortalSelectionRunner::onCaption(const QString &caption)
{
    if (m_window)
        m_window->setCaption(caption);
    else
        m_heldCaptions << caption;
}

void PortalSelectionRunner::onSelected(const Selected &selected)
{
    if (m_window)
        m_window->loadLoginPage(selected.base, selected.loginUrl);
    else
        m_heldSelection = selected;
}
