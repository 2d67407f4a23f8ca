/*
 * Holds the current percentage, read from the settings file once, at construction. Keys, reset and
 * wheel turns all go through change(), which logs a new level, stores it and tells the handler.
 * Callers that ask for the present level cause neither a write nor a call.
 */
#include "zoom/ZoomLevel.h"

#include "config/IniFile.h"
#include "log/LogCategories.h"
#include "zoom/ZoomLadder.h"

namespace {
const QString section = QStringLiteral("view");
const QString key = QStringLiteral("zoom");

int storedPercent(const QString &settingsPath)
{
    const int stored = IniFile(settingsPath).readInteger(section, key, ZoomLadder::defaultPercent);
    if (ZoomLadder::accepts(stored))
        return stored;
    qCWarning(logView) << "zoom: the stored level" << stored << "is out of range, 100 % instead";
    return ZoomLadder::defaultPercent;
}
} // namespace

ZoomLevel::ZoomLevel(QString settingsPath) : m_settingsPath(std::move(settingsPath)), m_percent(storedPercent(m_settingsPath))
{
    if (m_percent != ZoomLadder::defaultPercent)
        qCInfo(logView) << "zoom: pages shown at" << m_percent << "%";
}

void ZoomLevel::zoomIn()
{
    change(ZoomLadder::stepIn(m_percent));
}

void ZoomLevel::zoomOut()
{
    change(ZoomLadder::stepOut(m_percent));
}

void ZoomLevel::reset()
{
    change(ZoomLadder::defaultPercent);
}

void ZoomLevel::wheel(int angleDeltaY)
{
    // A turn the other way starts counting afresh.
    if ((m_wheelRest > 0 && angleDeltaY < 0) || (m_wheelRest < 0 && angleDeltaY > 0))
        m_wheelRest = 0;
    m_wheelRest += angleDeltaY;
    // Deltas of 50, 50 and 50 make 150: one step in, with 30 kept towards the next. A single delta
    // of 240 makes two steps.
    while (m_wheelRest >= wheelNotch) {
        m_wheelRest -= wheelNotch;
        zoomIn();
    }
    while (m_wheelRest <= -wheelNotch) {
        m_wheelRest += wheelNotch;
        zoomOut();
    }
}

void ZoomLevel::change(int percent)
{
    // Also ends steps past the ladder's ends, as at 500 stepIn() returns 500 again.
    if (percent == m_percent)
        return;
    m_percent = percent;
    qCInfo(logView) << "zoom:" << percent << "%";
    IniFile settings(m_settingsPath);
    // A failed write is only logged: the new level still holds for this run and the handler is
    // still told.
    if (!settings.writeInteger(section, key, percent))
        qCWarning(logView).noquote() << "zoom: not kept:" << settings.error();
    if (m_changed)
        m_changed(percent);
}
