#pragma once

#include "Endpoints.h"

#include <QString>

#include <functional>

class BodyProber;

// Chooses the portal base for this run and names its viewer login page; baseUrl belongs to the
// caller and holds the chosen base for the rest of the run. The probes are synchronous: the thread
// that runs selectPortal() waits for each (PortalSelectionRunner runs it on a worker).
class PortalSelector
{
public:
    struct Window
    {
        std::function<void(const QString &caption)> setCaption;
        std::function<void(const QString &url)> loadUrl; // the main frame; nothing while no browser
    };

    PortalSelector(BodyProber &prober, const Endpoints &endpoints, std::function<QString()> localeName,
                   Window window, QString &baseUrl);

    // Afterwards baseUrl is never empty and the login page has been requested. Nothing escapes it.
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
    Window m_window;
    QString &m_baseUrl;
};
