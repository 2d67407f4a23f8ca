#include "print/PrintHandoff.h"

#include "print/DocumentDownloader.h"
#include "print/LocalClock.h"
#include "log/LogCategories.h"
#include "print/ModalMessageBox.h"
#include "desktop/ProcessStarter.h"
#include "loop/HoldPoint.h"
#include "loop/QuitGate.h"
#include "print/RandStamp.h"
#include "log/Redaction.h"

#include <QFile>

namespace {
class StepInProgress
{
public:
    explicit StepInProgress(int &count) : m_count(count) { ++m_count; }
    ~StepInProgress() { --m_count; }

private:
    int &m_count;
};
} // namespace

PrintHandoff::PrintHandoff(Scheduler &scheduler, QuitGate &quitGate, DocumentDownloader &downloader,
                           ProcessStarter &starter, ModalMessageBox &messageBox, const LocalClock &clock,
                           QString programFolder)
    : m_quitGate(quitGate),
      m_downloader(downloader),
      m_starter(starter),
      m_messageBox(messageBox),
      m_clock(clock),
      m_programFolder(std::move(programFolder)),
      m_viewerStartTimer(scheduler, viewerStartDelayMs, [this] { onViewerStartDue(); }),
      m_deletionTimer(scheduler, deletionDelayMs, [this] { onDeletionDue(); })
{
}

void PrintHandoff::printRequested(const QString &documentUrl, const QString &localName)
{
    stopTransfer();
    m_docPath = m_programFolder + localName;
    // Ready before the transfer: whether it succeeds is not what decides the hand-off.
    m_docReady = true;
    m_transferring = true;
    ++m_stepsInProgress;
    const QString url = RandStamp::appendTo(documentUrl, m_clock.now());
    const QString docPath = m_docPath;
    qCInfo(logPrint).noquote() << "print: fetching" << Redaction::url(url) << "into" << localName;
    m_downloader.start(url, docPath, [this, docPath](const DocumentDownloader::Result &result) {
        downloadFinished(docPath, result);
    });
}

void PrintHandoff::documentWritten(const QString &path)
{
    // A page's print that ends as the window closes: the launcher is going, no viewer comes up.
    if (m_closing) {
        qCInfo(logPrint).noquote() << "print:" << path << "written while closing, not handed off";
        QFile::remove(path);
        return;
    }
    stopTransfer();
    m_docPath = path;
    m_docReady = true;
    qCInfo(logPrint).noquote() << "print:" << path << "written by the launcher";
    m_viewerStartTimer.setEnabled(true);
}

void PrintHandoff::stopTransfer()
{
    // The newer request wins: the older transfer stops and its file is left as it was.
    if (m_transferring) {
        m_downloader.cancel();
        m_transferring = false;
        --m_stepsInProgress;
    }
}

void PrintHandoff::downloadFinished(const QString &docPath, const DocumentDownloader::Result &result)
{
    m_transferring = false;
    if (result.outcome == DocumentDownloader::Outcome::Downloaded)
        qCInfo(logPrint).noquote() << "print:" << docPath << "downloaded";
    else
        qCWarning(logPrint).noquote() << "print:" << docPath
                                      << (result.outcome == DocumentDownloader::Outcome::LocalError ? "not written:"
                                                                                                    : "not downloaded:")
                                      << result.detail;
    {
        // The message box lets the main loop run: ticks that come due meanwhile wait for it.
        StepInProgress step(m_stepsInProgress);
        --m_stepsInProgress; // the transfer's own step ends here
        if (result.outcome == DocumentDownloader::Outcome::LocalError) {
            m_docReady = false;
            m_viewerStartTimer.setEnabled(false);
            m_messageBox.showMessage(QStringLiteral("Error download file"));
        } else if (result.outcome == DocumentDownloader::Outcome::Unsuccessful) {
            // An older document of the same name must not be shown as if it were this one.
            QFile::remove(docPath);
        }
    }
    m_viewerStartTimer.setEnabled(true);
}

void PrintHandoff::onWindowClosing()
{
    m_closing = true;
    m_downloader.cancel();
    if (m_transferring) {
        m_transferring = false;
        --m_stepsInProgress;
    }
    // No viewer once the launcher is closing; a pending deletion may still run.
    m_docReady = false;
    m_viewerStartTimer.setEnabled(false);
}

void PrintHandoff::onViewerStartDue()
{
    if (m_stepsInProgress > 0 || !m_docReady)
        return;
    m_viewerStartTimer.setEnabled(false);
    HoldPoint::reach("viewer-start");
    // A quit request sent before the tick came due wins over it.
    if (m_quitGate.takePendingQuit())
        return;
    // What was handled meanwhile may have closed the launcher or begun another document, whose own
    // tick hands it off.
    if (m_stepsInProgress > 0 || !m_docReady || m_viewerStartTimer.isEnabled())
        return;
    // One argument, passed as it is: no shell sees it, so no character of the name can change what runs.
    m_starter.start(m_programFolder + QStringLiteral("pdf"), {m_docPath});
    qCInfo(logPrint).noquote() << "print: handed" << m_docPath << "to the viewer" << m_programFolder + QStringLiteral("pdf");
    m_handedOffPath = m_docPath;
    // Already running when a hand-off comes within 10 s of the last: its schedule is kept.
    m_deletionTimer.setEnabled(true);
}

void PrintHandoff::onDeletionDue()
{
    if (m_stepsInProgress > 0)
        return;
    // The viewer may still hold the file, or it may be gone already: either way nothing more to do.
    QFile::remove(m_handedOffPath);
    m_deletionTimer.setEnabled(false);
}
