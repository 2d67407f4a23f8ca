#pragma once

#include <QString>

// What the page bridge needs of the way to the portal. Main thread only.
class PortalPages
{
public:
    virtual ~PortalPages() = default;

    // The portal base chosen for this run (empty before the choice).
    virtual QString baseUrl() const = 0;
    // Whether url is the launcher's own page for a missing connection.
    virtual bool isOfflinePage(const QString &url) const = 0;
    // That page's button: the servers are tried again now.
    virtual void retryConnection() = 0;
};
