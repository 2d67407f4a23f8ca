#pragma once

#include "loop/BackgroundJob.h"
#include "config/Endpoints.h"
#include "portal/PortalSelectionEvents.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BodyProber;
class Scheduler;

// Runs the portal selection on a worker, so the window moves, repaints and closes while servers are
// probed. It may start as soon as the program starts: what the selection shows and loads is held
// until its receiver is named (deliverTo), when the selection delay has passed, and then reaches the
// receiver on the main thread in the order the selector made it. The probes, their order and the
// decision are the selector's.
class PortalSelectionRunner : private PortalSelectionEvents
{
public:
    // The prober is used from the worker only, and must outlive this object.
    PortalSelectionRunner(Scheduler &scheduler, BodyProber &prober, Endpoints endpoints,
                          std::function<QString()> localeName);

    // Starts the probes; nothing is delivered yet. Once per run.
    void start();
    // From now on the selection reaches these events (which must outlive this object or cancel()):
    // first what it already made, then the rest as it comes. Starts the probes if start() was never
    // called. Nothing happens after cancel().
    void deliverTo(PortalSelectionEvents &receiver);
    // Runs the whole selection once more, for the receiver that deliverTo named: its captions and its
    // choice reach it as the first selection's did. Nothing while a selection still runs, before
    // deliverTo, or after cancel().
    void selectAgain();
    // Stops the probes (each fails within a tenth of a second) and drops everything still to come.
    void cancel();

private:
    void run();

    // Main thread: what the selector reported, held until deliverTo.
    void onCaption(const QString &caption) override;
    void onPortalChosen(const PortalChoice &choice) override;

    BodyProber &m_prober;
    Endpoints m_endpoints;
    std::function<QString()> m_localeName;
    BackgroundJob m_job;

    // Main thread only.
    bool m_started = false;
    bool m_cancelled = false;
    PortalSelectionEvents *m_receiver = nullptr;
    QStringList m_heldCaptions;
    std::optional<PortalChoice> m_heldChoice;
};
