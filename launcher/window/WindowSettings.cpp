/*
 * Passes the window's creation, resize and move events on to the sizing rules, and turns a failed
 * settings write into an error report on the view.
 */
#include "window/WindowSettings.h"

#include "window/LauncherView.h"

// m_geometry is built from m_settingsPath, not from the moved-out parameter, so m_settingsPath
// must stay declared before it.
WindowSettings::WindowSettings(GeometryWindow &geometryWindow, LauncherView &view, QString settingsPath)
    : m_view(view), m_settingsPath(std::move(settingsPath)), m_geometry(geometryWindow, m_settingsPath)
{
}

void WindowSettings::readSettingsAndSize()
{
    m_installedVersion = InstalledVersion::read(m_settingsPath);
    m_geometry.sizeFromSettings();
}

void WindowSettings::onWindowResized()
{
    if (!m_geometry.onResized())
        m_view.showErrorReport(m_geometry.error());
}

void WindowSettings::onWindowMoved()
{
    if (!m_geometry.onMoved())
        m_view.showErrorReport(m_geometry.error());
}
