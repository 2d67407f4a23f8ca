#include "PortalSelectionRunner.h"

#include "PortalSelector.h"

PortalSelectionRunner::PortalSelectionRunner(Scheduler &scheduler, Endpoints endpoints,
                                             std::function<QString()> localeName, Window window)
    : m_endpoints(std::move(endpoints)),
      m_localeName(std::move(localeName)),
      m_window(std::move(window)),
      m_job(scheduler)
{
}

void PortalSelectionRunner::start()
{
    m_job.start([this](const BackgroundJob::CancelFlag &cancelled, const BackgroundJob::Post &post) {
        m_probe.setCancelFlag(&cancelled);
        QString base;
        QString loginUrl;
        PortalSelector selector(m_probe, m_endpoints, m_localeName,
                                {[&](const QString &caption) { post([this, caption] { m_window.setCaption(caption); }); },
                                 [&](const QString &url) { loginUrl = url; }},
                                base);
        selector.selectPortal();
        m_probe.setCancelFlag(nullptr);
        return std::function<void()>([this, base, loginUrl] { m_window.loadLoginPage(base, loginUrl); });
    });
}

void PortalSelectionRunner::cancel()
{
    m_job.cancel();
}
