/*
 * Forwards each call to the window, the engine or the window geometry and keeps no page state of
 * its own; a print request goes on to the hand-off, if one is set.
 */
#include "LauncherBridgeHost.h"

#include "BrowserEngine.h"
#include "LauncherWindow.h"
#include "MessageBox.h"
#include "PrintHandoff.h"
#include "WindowGeometry.h"


LauncherBridgeHost::LauncherBridgeHost(LauncherWindow &window, BrowserEngine &engine,
                                       const WindowGeometry &geometry, const QString &baseUrl)
    : m_window(window), m_engine(engine), m_geometry(geometry), m_baseUrl(baseUrl)
{
}

void LauncherBridgeHost::setCaption(const QString &caption)
{
    m_window.setCaption(caption);
}

BrowserFrame *LauncherBridgeHost::mainFrame()
{
    return m_engine.mainFrame();
}

void LauncherBridgeHost::load(const QString &url)
{
    m_engine.load(url);
}

int LauncherBridgeHost::versionMajor() const
{
    return m_geometry.versionMajor();
}

int LauncherBridgeHost::versionMinor() const
{
    return m_geometry.versionMinor();
}

void LauncherBridgeHost::printDocument(const QString &documentUrl, const QString &localName)
{
    // The hand-off is set after construction; while the pointer is null, a print command is
    // dropped without a message.
    if (m_printHandoff)
        m_printHandoff->printRequested(documentUrl, localName);
}

void LauncherBridgeHost::showMessage(const QString &text)
{
    MessageBox::show(QMessageBox::NoIcon, text, &m_window);
}
