#pragma once

#include <QString>

#include <functional>
#include <optional>

// Steps of the main window that other parts of the launcher provide. Each may stay empty; all run
// on the main thread.
struct MainWindowSteps
{
    // The end of window creation: read the settings file and size the window.
    std::function<void()> readSettingsAndSize;
    // Every resize notification, before the maximized-state step.
    std::function<void()> FormResize;
    // Every move, after the engine has been told.
    std::function<void()> saveSizeOnMove;
    // Chooses the portal server and loads its viewer login page.
    std::function<void()> SelectPortalServer;
    // Page events, in the order the engine reported them.
    std::function<void(const QString &message)> Chromium1ConsoleMessage;
    // The main frame's URL as read when the load ended; empty when there was no main frame.
    std::function<void(const std::optional<QString> &mainFrameUrl)> Chromium1LoadEnd;
};
