#pragma once

#include "config/InstalledVersion.h"
#include "window/WindowGeometry.h"
#include "window/WindowSizing.h"

#include <QString>

class GeometryWindow;
class LauncherView;

// What the window reads from settings.ini when it is made (the installed version and its size) and
// the size it keeps there; a failed write is shown as the window's error report.
class WindowSettings : public WindowSizing
{
public:
    WindowSettings(GeometryWindow &geometryWindow, LauncherView &view, QString settingsPath);

    // As read when the window was made; 0.0 before.
    const InstalledVersion &installedVersion() const { return m_installedVersion; }

    void readSettingsAndSize() override;
    void onWindowResized() override;
    void onWindowMoved() override;

private:
    LauncherView &m_view;
    const QString m_settingsPath;
    WindowGeometry m_geometry;
    InstalledVersion m_installedVersion;
};
