#include "PrintHandoff.h"

#include "DocumentDownloader.h"
#include "LocalClock.h"
#include "ModalMessageBox.h"
#include "ProcessStarter.h"
#include "RandStamp.h"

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

PrintHandoff::PrintHandoff(Scheduler &scheduler, DocumentDownloader &downloader, ProcessStarter &starter,
                           ModalMessageBox &messageBox, const LocalClock &clock, QString programFolder)
    : m_downloader(downloader),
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
    downloadDocument(documentUrl, localName);
    m_viewerStartTimer.setEnabled(true);
}

bool PrintHandoff::downloadDocument(const QString &documentUrl, const QString &localName)
{
    StepInProgress step(m_stepsInProgress);
    m_docReady = false;
    m_docPath = m_programFolder + localName;
    // Ready before the transfer: whether it succeeds is not what decides the hand-off.
    m_docReady = true;

    const QString url = RandStamp::appendTo(documentUrl, m_clock.now());
    const DocumentDownloader::Result result = m_downloader.download(url, m_docPath);
    if (result.outcome == DocumentDownloader::Outcome::LocalError) {
        m_docReady = false;
        m_viewerStartTimer.setEnabled(false);
        m_messageBox.showMessage(QStringLiteral("Error download file"));
        return false;
    }
    return result.outcome == DocumentDownloader::Outcome::Downloaded;
}

void PrintHandoff::onViewerStartDue()
{
    if (m_stepsInProgress > 0 || !m_docReady)
        return;
    m_viewerStartTimer.setEnabled(false);
    // One argument, passed as it is: no shell sees it, so no character of the name can change what runs.
    m_starter.start(m_programFolder + QStringLiteral("pdf"), {m_docPath});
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
