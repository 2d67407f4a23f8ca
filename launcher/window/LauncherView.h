#pragma once

#include <QString>

// What the main window's rules and the pieces beside them need of the window on screen. Main thread
// only.
class LauncherView
{
public:
    virtual ~LauncherView() = default;

    virtual void hideWindow() = 0;
    // Asks the window to close now; the close query decides whether it does.
    virtual void requestClose() = 0;
    virtual bool isShown() const = 0;
    // The application's standard error report: an error box titled with the application title, the
    // text with a full stop added.
    virtual void showErrorReport(const QString &text) = 0;
};
