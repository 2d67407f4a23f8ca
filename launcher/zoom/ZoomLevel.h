#pragma once

#include <QString>

#include <functional>

// The window's zoom: one level for every page of the portal, kept in settings.ini ("[view] zoom=", in
// percent) so that the next start shows pages as the user left them. Keys and the wheel step it along
// the ladder; each change is written at once and announced. Main thread only.
class ZoomLevel
{
public:
    // One notch of a mouse wheel, in the angle units wheel events report.
    static constexpr int wheelNotch = 120;

    // Reads the stored level; a missing or unusable one gives 100 %.
    explicit ZoomLevel(QString settingsPath);

    int percent() const { return m_percent; }
    double factor() const { return m_percent / 100.0; }
    void setChangedHandler(std::function<void(int percent)> handler) { m_changed = std::move(handler); }

    void zoomIn();
    void zoomOut();
    void reset();
    // A wheel turned with Ctrl held: a step per notch away from the user zooms in, towards zooms out;
    // a touchpad's small deltas add up to a notch first.
    void wheel(int angleDeltaY);

private:
    void change(int percent);

    QString m_settingsPath;
    int m_percent;
    int m_wheelRest = 0;
    std::function<void(int)> m_changed;
};
