#pragma once

#include <QString>

class BrowserFrame;

// What the page bridge needs of the main window. Every call is made on the main thread.
class PageBridgeHost
{
public:
    virtual ~PageBridgeHost() = default;

    virtual void setCaption(const QString &caption) = 0;
    // The browser's main frame now; null while there is no browser.
    virtual BrowserFrame *mainFrame() = 0;
    // Loads url into the main frame (the engine ignores it while there is no browser).
    virtual void LoadURL(const QString &url) = 0;
    virtual QString BaseUrl() const = 0;
    virtual int VersionMajor() const = 0;
    virtual int VersionMinor() const = 0;
    // A print command: the window runs PrintHandoff::printRequested(documentUrl, localName), which
    // downloads the document and then enables downloadTimer.
    virtual void printDocument(const QString &documentUrl, const QString &localName) = 0;
};
