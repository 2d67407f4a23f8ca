#pragma once

#include "InstallSequence.h"
#include "Timer.h"
#include "UpdaterView.h"

#include <QMargins>
#include <QWidget>

class Desktop;
class HttpClient;
class PackageSource;
class ProcessStarter;
class QLabel;
class QPushButton;
class Scheduler;

// Form1: the offer window. Its native window exists (and carries the title by which the launcher finds
// it) from construction on, but stays unmapped until the fade-in starts: without a compositor an
// opacity of 0 would not hide it.
class UpdaterWindow : public QWidget, public UpdaterView
{
public:
    struct Services
    {
        Scheduler &scheduler;
        HttpClient &http; // IdHTTP1: the manifest request; the package source shares it
        PackageSource &packages;
        Desktop &desktop;
        ProcessStarter &starter;
        QString programFolder;
    };

    UpdaterWindow(const Services &services, QString manifestUrl);

    // The update check, run once before the main loop starts. It ends the program, leaves the window
    // unmapped, or starts the fade-in.
    void FormCreate();
    void Timer1Timer();
    void Button1Click() { m_sequence.Button1Click(); }

    // UpdaterView
    void setStatusText(const QString &text) override;
    void setButtonEnabled(bool enabled) override;
    void showFailureMessage() override;

    int alphaBlendValue() const { return m_alphaBlendValue; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void placeAtWorkAreaCorner();
    QPoint clientPosition(const QMargins &frame) const;

    Services m_services;
    QString m_manifestUrl;
    QString m_localVersion;
    QLabel *m_label1;
    QLabel *m_label2;
    QPushButton *m_button1;
    Timer m_timer1;
    InstallSequence m_sequence;
    int m_alphaBlendValue = 0;
    bool m_checkPlacement = false;
};
