#pragma once

#include <QString>

// What the portal selection reports, in this order: captions while it probes, then the chosen base
// and its viewer login page, once. The selector reports on the thread that runs it;
// PortalSelectionRunner hands the same reports on to the main thread.
class PortalSelectionEvents
{
public:
    virtual ~PortalSelectionEvents() = default;

    virtual void onCaption(const QString &caption) = 0;
    // base: the portal base for the rest of the run; loginUrl: its viewer login page.
    virtual void onPortalChosen(const QString &base, const QString &loginUrl) = 0;
};
