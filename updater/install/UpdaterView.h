#pragma once

#include <QString>

// What the install sequence changes in the offer window.
class UpdaterView
{
public:
    virtual ~UpdaterView() = default;
    virtual void setStatusText(const QString &text) = 0;
    virtual void setButtonEnabled(bool enabled) = 0;
    // The package download's progress: bytes received and the package's size (0: not known).
    virtual void setProgress(qint64 received, qint64 total) = 0;
    // The modal failure box; returns once the user has closed it (or the program is ending).
    virtual void showFailureMessage() = 0;
    // Handles what the window system already holds for the program; true when that was a quit
    // request (or a close), so the program is ending.
    virtual bool takePendingQuitRequest() = 0;
};
