/*
 * Joins two interfaces in one object, so that the bridge's commands and the message boxes reach
 * the same window, which it refers to without owning.
 */
#pragma once

#include "ModalMessageBox.h"
#include "PageBridgeHost.h"

class BrowserEngine;
class LauncherWindow;
class PrintHandoff;
class WindowGeometry;

// The main window as the page bridge and the print hand-off see it.
class LauncherBridgeHost : public PageBridgeHost, public ModalMessageBox
{
public:
    LauncherBridgeHost(LauncherWindow &window, BrowserEngine &engine, const WindowGeometry &geometry,
                       const QString &baseUrl);

    void setPrintHandoff(PrintHandoff *printHandoff) { m_printHandoff = printHandoff; }

    void setCaption(const QString &caption) override;
    BrowserFrame *mainFrame() override;
    void load(const QString &url) override;
    QString baseUrl() const override { return m_baseUrl; }
    int versionMajor() const override;
    int versionMinor() const override;
    void printDocument(const QString &documentUrl, const QString &localName) override;

    void showMessage(const QString &text) override;

private:
    LauncherWindow &m_window;
    BrowserEngine &m_engine;
    const WindowGeometry &m_geometry;
    // A reference, not a copy: baseUrl() returns the string's value at the time of the call, so a
    // base chosen later is seen, and the string must outlive this object.
    const QString &m_baseUrl;
    PrintHandoff *m_printHandoff = nullptr;
};
