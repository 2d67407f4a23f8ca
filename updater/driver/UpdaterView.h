#pragma once

#include <QString>

// The offer window as the update driver sees it: it shows what it is told. Main thread only.
class UpdaterView
{
public:
    // The steps the status line names.
    enum class Step { Downloading, Installing, Launching, RollingBack };

    virtual ~UpdaterView() = default;

    // Maps the window (it exists unmapped until then) and fades it in.
    virtual void showOffer() = 0;
    virtual void showStep(Step step) = 0;
    // Why the package was refused as not the one on offer, in the status line.
    virtual void showRefusal(const QString &text) = 0;
    virtual void setButtonEnabled(bool enabled) = 0;
    // The package download's progress: bytes received and the package's size (0: not known).
    virtual void setProgress(qint64 received, qint64 total) = 0;
    // Opens the failure box and returns at once; its close comes back as
    // UpdaterViewEvents::onFailureMessageClosed().
    virtual void showFailureMessage() = 0;
};

// What the offer window reports to the driver.
class UpdaterViewEvents
{
public:
    virtual ~UpdaterViewEvents() = default;

    virtual void onInstallClicked() = 0;
    // The user closed the window.
    virtual void onWindowClosed() = 0;
    // The user closed the failure box.
    virtual void onFailureMessageClosed() = 0;
};
