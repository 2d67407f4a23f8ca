#pragma once

#include <QString>
#include <QStringList>

// What one portal selection ended with.
struct PortalChoice
{
    // The portal base for the rest of the run; never empty.
    QString base;
    // Its viewer login page.
    QString loginUrl;
    // Whether any server answered a probe. When none did, the base is only the last resort.
    bool anyServerAnswered = false;
    // The host of every address probed, in the order first probed, each once (never a path or query).
    QStringList triedHosts;
};

// What the portal selection reports, in this order: captions while it probes, then its choice, once.
// The selector reports on the thread that runs it; PortalSelectionRunner hands the same reports on to
// the main thread.
class PortalSelectionEvents
{
public:
    virtual ~PortalSelectionEvents() = default;

    virtual void onCaption(const QString &caption) = 0;
    virtual void onPortalChosen(const PortalChoice &choice) = 0;
};
