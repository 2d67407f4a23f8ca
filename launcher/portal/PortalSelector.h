#pragma once

#include "config/Endpoints.h"

#include <QString>
#include <QStringList>

#include <functional>

class BodyProber;
class PortalSelectionEvents;

// Chooses the portal base for this run and names its viewer login page. The probes are synchronous:
// the thread that runs selectPortal() waits for each (PortalSelectionRunner runs it on a worker) and
// gets the reports.
class PortalSelector
{
public:
    PortalSelector(BodyProber &prober, const Endpoints &endpoints, std::function<QString()> localeName,
                   PortalSelectionEvents &events);

    // Ends with onPortalChosen, whose base is never empty, also when no server answered. Nothing
    // escapes it.
    void selectPortal();

    static const QString noConnectionCaption;

private:
    void chooseOutsideRu();
    void chooseFromRunType();
    void verifyBase();
    void tryFallbacks();
    // Length of the body, or -1 when the probe failed.
    int probe(const QString &url, QString *body = nullptr);

    BodyProber &m_prober;
    const Endpoints &m_endpoints;
    std::function<QString()> m_localeName;
    PortalSelectionEvents &m_events;
    QString m_baseUrl;
    bool m_anyServerAnswered = false;
    QStringList m_triedHosts;
};
