#pragma once

#include "loop/Timer.h"
#include "print/DocumentDownloader.h"
#include "print/DocumentPrinter.h"
#include "print/WrittenDocumentHandoff.h"
#include "window/WindowClosingListener.h"

#include <QString>

#include <functional>

class LocalClock;
class ModalMessageBox;
class ProcessStarter;
class QuitGate;
class Scheduler;

// Fetches a print document into the program folder, hands it to the folder's "pdf" viewer and
// deletes it again. One document at a time: a newer request takes over documentPath and cancels the
// transfer of the one before.
//
// Everything here runs on the main thread; the transfer runs elsewhere and reports back. While a
// download step runs (the transfer and its message box) a timer tick does nothing and its timer
// stays enabled, so the viewer never gets a document that is still being written and the delete
// never removes one.
class PrintHandoff : public DocumentPrinter, public WrittenDocumentHandoff, public WindowClosingListener
{
public:
    static constexpr int viewerStartDelayMs = 500;
    static constexpr int deletionDelayMs = 10000;

    // programFolder ends with "/"; the viewer is programFolder + "pdf".
    // The quit gate is asked before the viewer starts.
    PrintHandoff(Scheduler &scheduler, QuitGate &quitGate, DocumentDownloader &downloader, ProcessStarter &starter,
                 ModalMessageBox &messageBox, const LocalClock &clock, QString programFolder);

    PrintHandoff(const PrintHandoff &) = delete;
    PrintHandoff &operator=(const PrintHandoff &) = delete;

    // A print command: downloads documentUrl + "?rand=" + stamp into the program folder as localName,
    // then enables viewerStartTimer whatever happened in the download. An unsuccessful download still
    // hands the document's path to the viewer, with no older file left under that name; only a failure
    // on this side (the file cannot be written) shows "Error download file" and withdraws it.
    void printRequested(const QString &documentUrl, const QString &localName) override;

    // A document already written at path (a page printed to PDF): handed off and deleted as a fetched
    // one is, after the same delay; like a print command it takes over from a document before it.
    void documentWritten(const QString &path) override;

    // The launcher is closing: the transfer under way stops and nothing more happens.
    void onWindowClosing() override;

private:
    void stopTransfer();
    void onViewerStartDue();
    void onDeletionDue();
    void downloadFinished(const QString &docPath, const DocumentDownloader::Result &result);

    QuitGate &m_quitGate;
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
    int m_stepsInProgress = 0; // a transfer under way, or a step's message box
    bool m_transferring = false;
    bool m_closing = false;

    Timer m_viewerStartTimer;
    Timer m_deletionTimer;
};
