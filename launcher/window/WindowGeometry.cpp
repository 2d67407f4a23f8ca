#include "window/WindowGeometry.h"

#include "window/GeometryWindow.h"
#include "Rendezvous.h"

namespace {
const QString windowState = QStringLiteral("windowstate");
// Sizes up to this width are never saved; below it the window is clamped.
constexpr int smallestWidth = 600;
constexpr int smallestHeight = 600;
// How far the saved width may exceed the work area before the window is fitted to it.
constexpr int fitSlack = 20;
} // namespace

WindowGeometry::WindowGeometry(GeometryWindow &window, const QString &settingsPath)
    : m_window(window), m_settingsPath(settingsPath)
{
}

void WindowGeometry::sizeFromSettings()
{
    m_settingsIni = std::make_unique<IniFile>(m_settingsPath);
    m_savedWidth = m_settingsIni->readInteger(windowState, QStringLiteral("width"), 0);
    m_savedHeight = m_settingsIni->readInteger(windowState, QStringLiteral("height"), 0);
    m_workArea = m_window.workArea();

    if (m_savedWidth <= 0 || m_savedHeight <= 0) {
        setToWorkArea();
    } else {
        m_window.setWidth(m_savedWidth);
        m_window.setHeight(m_savedHeight);
    }
    // A width wider than the screen can only have been saved from a maximized window.
    if (m_window.screenWidth() < m_savedWidth)
        m_window.setMaximized();
    if (workAreaWidth() + fitSlack < m_savedWidth)
        setToWorkArea();
}

bool WindowGeometry::onResized()
{
    if (!m_settingsIni)
        return true;
    m_settingsIni = std::make_unique<IniFile>(m_settingsPath);
    m_workArea = m_window.workArea();
    if (!saveSize())
        return false;
    // Held for the whole run: the saved size was made for a larger desktop.
    if (workAreaWidth() + fitSlack < m_savedWidth)
        setToWorkArea();
    const QSize size = m_window.outerSize();
    if (size.width() < smallestWidth || size.height() < smallestHeight) {
        m_window.setWidth(smallestWidth);
        m_window.setHeight(smallestHeight);
    }
    return true;
}

bool WindowGeometry::onMoved()
{
    if (!m_settingsIni)
        return true;
    return saveSize();
}


QSize WindowGeometry::sizeToSave() const
{
    // A maximized window is saved one pixel wider than the screen, so the next run starts maximized
    // (see sizeFromSettings), and as tall as the work area it fills. Its frame plays no part: a
    // window manager may keep or drop it when maximizing, and publishes it later than the size.
    if (m_window.isMaximized())
        return QSize(m_window.screenWidth() + 1, m_window.workArea().height());
    return m_window.outerSize();
}

bool WindowGeometry::saveSize()
{
    const QSize size = sizeToSave();
    if (size.width() <= smallestWidth)
        return true;
    if (!m_settingsIni->writeInteger(windowState, QStringLiteral("width"), size.width()) ||
        !m_settingsIni->writeInteger(windowState, QStringLiteral("height"), size.height())) {
        m_error = m_settingsIni->error();
        return false;
    }
    return true;
}

void WindowGeometry::setToWorkArea()
{
    m_window.setWidth(m_workArea.width());
    m_window.setHeight(m_workArea.height());
}
