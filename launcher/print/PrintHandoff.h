#pragma once

#include "Timer.h"

#include <QString>

class DocumentDownloader;
class LocalClock;
class ModalMessageBox;
class ProcessStarter;
class Scheduler;

// Fetches a print document into the program folder, hands it to the folder's "pdf" viewer and
// deletes it again. One document at a time: a newer request takes over documentPath.
//
// Everything here runs on the main thread. The window's print entry calls printRequested(); the two
// timers tick through the scheduler. While a download step runs (including its message box, which
// lets the main loop run) a timer tick does nothing and its timer stays enabled, so the viewer never
// gets a document that is still being written and the delete never removes one.
class PrintHandoff
{
public:
    static constexpr int viewerStartDelayMs = 500;
    static constexpr int deletionDelayMs = 10000;

    // programFolder ends with "/"; the viewer is programFolder + "pdf".
    PrintHandoff(Scheduler &scheduler, DocumentDownloader &downloader, ProcessStarter &starter,
                 ModalMessageBox &messageBox, const LocalClock &clock, QString programFolder);

    PrintHandoff(const PrintHandoff &) = delete;
    PrintHandoff &operator=(const PrintHandoff &) = delete;

    // A print command: downloadDocument, then viewerStartTimer enabled whatever happened in it.
    void printRequested(const QString &documentUrl, const QString &localName);

    // Downloads documentUrl + "?rand=" + stamp into the program folder as localName. True when the
    // download succeeded. An unsuccessful download still leaves the document ready for the viewer;
    // only a failure on this side (the file cannot be written) shows "Error download file" and
    // withdraws it.
    bool downloadDocument(const QString &documentUrl, const QString &localName);

    void onViewerStartDue();
    void onDeletionDue();

    bool isDocumentReady() const { return m_docReady; }
    const QString &documentPath() const { return m_docPath; }
    Timer &viewerStartTimer() { return m_viewerStartTimer; }
    Timer &deletionTimer() { return m_deletionTimer; }

private:
    DocumentDownloader &m_downloader;
    ProcessStarter &m_starter;
    ModalMessageBox &m_messageBox;
    const LocalClock &m_clock;
    QString m_programFolder;

    bool m_docReady = false;
    QString m_docPath;
    // The document last given to the viewer: the one the deletion is for, even when a later request
    // has taken over m_docPath and failed before its own hand-off.
    QString m_handedOffPath;
    int m_stepsInProgress = 0; // a step's message box may let another request's step run inside it

    Timer m_viewerStartTimer;
    Timer m_deletionTimer;
};
