#pragma once

#include "loop/Timer.h"
#include "driver/UpdaterView.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class Scheduler;

// The offer window: shows what the update driver tells it and reports the button and the close. Its
// native window exists (and carries the title by which the launcher finds it) from construction on,
// placed at the work area's corner, but stays unmapped until the fade-in starts: without a
// compositor an opacity of 0 would not hide it.
class UpdaterWindow : public QWidget, public UpdaterView
{
public:
    explicit UpdaterWindow(Scheduler &scheduler);
    ~UpdaterWindow() override;

    // Where the button, the close and the failure box's close are reported; set before the main loop runs.
    void setEventHandler(UpdaterViewEvents *events) { m_events = events; }

    // The status line's text for each step.
    static QString stepText(Step step);

    // UpdaterView
    void showOffer() override;
    void showStep(Step step) override;
    void showRefusal(const QString &text) override;
    void setButtonEnabled(bool enabled) override;
    void setProgress(qint64 received, qint64 total) override;
    void showFailureMessage() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void setStatusText(const QString &text);
    void onFadeInStep();
    void placeAtWorkAreaCorner();
    QPoint clientPosition(const QMargins &frame) const;

    UpdaterViewEvents *m_events = nullptr;
    QLabel *m_offerLabel;
    QLabel *m_statusLabel;
    QPushButton *m_installButton;
    QProgressBar *m_progressBar;
    QPointer<QMessageBox> m_failureBox;
    Timer m_fadeInTimer;
    int m_alphaBlendValue = 0;
    bool m_checkPlacement = false;
};
