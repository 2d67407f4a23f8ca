#pragma once

#include "UpdateEvents.h"
#include "driver/UpdaterView.h"
#include "ui/UpdaterWindow.h"

// The offer window: notes what it is told to show, with the texts the real window shows for each
// step. The failure box stays open until the test closes it.
class FakeUpdaterView : public UpdaterView
{
public:
    explicit FakeUpdaterView(UpdateEvents &events) : m_events(events) {}

    void showOffer() override { m_events.note("offer"); }
    void showStep(Step step) override { m_events.note("status " + UpdaterWindow::stepText(step)); }
    void showRefusal(const QString &text) override { m_events.note("status " + text); }
    void setButtonEnabled(bool enabled) override { m_events.note(enabled ? "button on" : "button off"); }
    void setProgress(qint64 received, qint64 total) override
    {
        m_events.note(QStringLiteral("progress %1/%2").arg(received).arg(total));
    }
    void showFailureMessage() override
    {
        m_events.note("failure box");
        failureBoxOpen = true;
    }

    // As the user's close of the box comes back to the driver.
    void closeFailureBox(UpdaterViewEvents &driver)
    {
        failureBoxOpen = false;
        m_events.note("failure box closed");
        driver.onFailureMessageClosed();
    }

    bool failureBoxOpen = false;

private:
    UpdateEvents &m_events;
};
