#include "portal/PortalSelectionRunner.h"

#include "portal/BodyProber.h"
#include "portal/PortalSelector.h"

namespace {
// The selector's reports as seen on the worker: each goes to the main thread as one queued call.
class PostedEvents : public PortalSelectionEvents
{
public:
    PostedEvents(const BackgroundJob::Post &post, PortalSelectionEvents &target) : m_post(post), m_target(target) {}

    void onCaption(const QString &caption) override
    {
        // Runs after this object is gone: only the target is captured.
        m_post([target = &m_target, caption] { target->onCaption(caption); });
    }
    void onPortalChosen(const PortalChoice &choice) override { m_chosen = choice; }

    // The choice ends the job: it is the job's result, which comes after every caption.
    std::function<void()> result() const
    {
        return [target = &m_target, chosen = m_chosen] { target->onPortalChosen(chosen); };
    }

private:
    const BackgroundJob::Post &m_post;
    PortalSelectionEvents &m_target;
    PortalChoice m_chosen;
};
} // namespace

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
    run();
}

void PortalSelectionRunner::selectAgain()
{
    // One selection at a time: the prober serves one worker only.
    if (m_cancelled || !m_receiver || m_job.isRunning())
        return;
    run();
}

void PortalSelectionRunner::run()
{
    m_job.start([this](const BackgroundJob::CancelFlag &cancelled, const BackgroundJob::Post &post) {
        m_prober.setCancelFlag(&cancelled);
        PostedEvents events(post, *this);
        PortalSelector selector(m_prober, m_endpoints, m_localeName, events);
        selector.selectPortal();
        m_prober.setCancelFlag(nullptr);
        return events.result();
    });
}

void PortalSelectionRunner::deliverTo(PortalSelectionEvents &receiver)
{
    if (m_cancelled)
        return;
    m_receiver = &receiver;
    start();
    const QStringList captions = std::exchange(m_heldCaptions, {});
    for (const QString &caption : captions)
        m_receiver->onCaption(caption);
    if (const std::optional<PortalChoice> choice = std::exchange(m_heldChoice, std::nullopt))
        m_receiver->onPortalChosen(*choice);
}

void PortalSelectionRunner::cancel()
{
    m_cancelled = true;
    m_job.cancel();
    m_receiver = nullptr;
    m_heldCaptions.clear();
    m_heldChoice.reset();
}

void PortalSelectionRunner::onCaption(const QString &caption)
{
    if (m_receiver)
        m_receiver->onCaption(caption);
    else
        m_heldCaptions << caption;
}

void PortalSelectionRunner::onPortalChosen(const PortalChoice &choice)
{
    if (m_receiver)
        m_receiver->onPortalChosen(choice);
    else
        m_heldChoice = choice;
}
