#pragma once

#include "BackgroundJob.h"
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
class QProgressBar;
class QPushButton;
struct HttpResponse;
class Scheduler;

// The offer window. Its native window exists (and carries the title by which the launcher finds
// it) from construction on, but stays unmapped until the fade-in starts: without a compositor an
// opacity of 0 would not hide it.
class UpdaterWindow : public QWidget, public UpdaterView
{
public:
    struct Services
    {
        Scheduler &scheduler;
        HttpClient &http; // the manifest request, made on a worker
        PackageSource &packages;
        Desktop &desktop;
        ProcessStarter &starter;
        QString programFolder;
    };

    UpdaterWindow(const Services &services, QString manifestUrl);

    // Starts the update check, once, before the main loop starts. Its answer ends the program, leaves
    // the window unmapped, or starts the fade-in.
    void checkForUpdate();
    void onFadeInStep();
    void onInstallClicked() { m_sequence.onInstallClicked(); }

    // UpdaterView
    void setStatusText(const QString &text) override;
    void setButtonEnabled(bool enabled) override;
    void setProgress(qint64 received, qint64 total) override;
    void showFailureMessage() override;
    bool takePendingQuitRequest() override;

    int alphaBlendValue() const { return m_alphaBlendValue; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void onManifestReceived(const HttpResponse &response);
    void placeAtWorkAreaCorner();
    QPoint clientPosition(const QMargins &frame) const;

    Services m_services;
    QString m_manifestUrl;
    QString m_localVersion;
    QLabel *m_offerLabel;
    QLabel *m_statusLabel;
    QPushButton *m_installButton;
    QProgressBar *m_progressBar;
    Timer m_fadeInTimer;
    InstallSequence m_sequence;
    BackgroundJob m_manifestRequest;
    int m_alphaBlendValue = 0;
    bool m_checkPlacement = false;
};
