#pragma once

#include <QString>

class BrowserFrame;

// What the page bridge needs of the rest of the launcher. Every call is made on the main thread.
class PageBridgeHost
{
public:
    virtual ~PageBridgeHost() = default;

    virtual void setCaption(const QString &caption) = 0;
    // The browser's main frame now; null while there is no browser.
    virtual BrowserFrame *mainFrame() = 0;
    // Loads url into the main frame (the engine ignores it while there is no browser).
    virtual void load(const QString &url) = 0;
    virtual QString baseUrl() const = 0;
    virtual int versionMajor() const = 0;
    virtual int versionMinor() const = 0;
    // A print command: the document at documentUrl is fetched into the program folder as localName and
    // handed to the viewer (the launcher passes it to PrintHandoff::printRequested).
    virtual void printDocument(const QString &documentUrl, const QString &localName) = 0;
    // Whether url is the launcher's own page for a missing connection.
    virtual bool isOfflinePage(const QString &url) const = 0;
    // That page's button: the servers are tried again now.
    virtual void retryConnection() = 0;
};
