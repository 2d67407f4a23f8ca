#pragma once

#include "BackgroundJob.h"
#include "BodyProbe.h"
#include "Endpoints.h"

#include <QString>

#include <functional>

class Scheduler;

// Runs the portal selection on a worker, so the window moves, repaints and closes while servers are
// probed. The probes, their order and the decision are the selector's; each caption and the final
// login page reach the main thread as queued calls, in the order the selector made them.
class PortalSelectionRunner
{
public:
    struct Window
    {
        std::function<void(const QString &caption)> setCaption;
        // The chosen base and its login page address.
        std::function<void(const QString &base, const QString &url)> loadLoginPage;
    };

    PortalSelectionRunner(Scheduler &scheduler, Endpoints endpoints, std::function<QString()> localeName,
                          Window window);

    void start();
    // Stops the probes (each fails within a tenth of a second) and drops everything still to come.
    void cancel();
    bool isRunning() const { return m_job.isRunning(); }

private:
    Endpoints m_endpoints;
    std::function<QString()> m_localeName;
    Window m_window;
    // One client for the whole run, so cookies from one probe go back on the next.
    BodyProbe m_probe;
    BackgroundJob m_job;
};
