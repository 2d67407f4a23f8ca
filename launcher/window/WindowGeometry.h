#pragma once

#include "config/IniFile.h"

#include <QRect>
#include <QString>

#include <memory>

class GeometryWindow;

// Sizes the launcher's main window from settings.ini and remembers its size there.
//
// How the window calls it, all on the main thread:
//  - sizeFromSettings() once, in the window's creation handler, before the window is shown;
//  - onResized() from every resize notification (the window's size already updated), also from
//    the ones the rules themselves cause, and before the window's own maximized-state handling;
//  - onMoved() from every move notification, after the window's own move handling.
// When onResized() or onMoved() returns false a settings write failed and the rest of that
// handler did not run: the window shows error() with a full stop added in an error message box
// titled "Kelmora Launcher", and keeps the size it has.
class WindowGeometry
{
public:
    WindowGeometry(GeometryWindow &window, const QString &settingsPath);

    void sizeFromSettings();
    bool onResized();
    bool onMoved();
    QString error() const { return m_error; }

private:
    QSize sizeToSave() const;
    bool saveSize();
    void setToWorkArea();
    int workAreaWidth() const { return m_workArea.width(); }

    GeometryWindow &m_window;
    QString m_settingsPath;
    std::unique_ptr<IniFile> m_settingsIni; // open from creation on; nothing is saved before
    QString m_error;
    int m_savedWidth = 0;  // as read at creation; saves never change it
    int m_savedHeight = 0;
    QRect m_workArea;
};
