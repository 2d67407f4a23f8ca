/*
 * Turns a page's print request into a PDF file for the viewer. begin() gives out a number, and
 * finished() or abandon() with that same number ends the print; until then m_current makes begin()
 * refuse further requests.
 */
#include "pageprint/PagePrintJob.h"

#include "log/LogCategories.h"
#include "print/WrittenDocumentHandoff.h"

#include <QSaveFile>

PagePrintJob::PagePrintJob(WrittenDocumentHandoff &handoff, QString programFolder)
    : m_handoff(handoff), m_programFolder(std::move(programFolder))
{
}

int PagePrintJob::begin()
{
    if (m_current != 0) {
        qCInfo(logPrint) << "page print: already printing, this request is ignored";
        return 0;
    }
    // Numbers start at 1 and count up, so a late answer to print 1, given up earlier, cannot end
    // print 2.
    m_current = ++m_last;
    qCInfo(logPrint) << "page print: rendering the page to PDF";
    return m_current;
}

void PagePrintJob::abandon(int print)
{
    if (print != 0 && print == m_current) {
        qCInfo(logPrint) << "page print: the page went away while printing";
        m_current = 0;
    }
}

void PagePrintJob::finished(int print, const QByteArray &pdf)
{
    if (print == 0 || print != m_current)
        return;
    // Cleared before the checks and the write, so a failed print still lets the next one begin.
    m_current = 0;
    if (pdf.isEmpty()) {
        qCWarning(logPrint) << "page print: the engine made no PDF";
        return;
    }
    // Written whole under another name first: the viewer never sees half a document, and a document
    // of the same name handed off before is replaced at once.
    QSaveFile file(documentPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        qCWarning(logPrint).noquote() << "page print:" << documentPath() << "not written:" << file.errorString();
        return;
    }
    qCInfo(logPrint).noquote() << "page print:" << pdf.size() << "bytes written to" << documentPath();
    m_handoff.documentWritten(documentPath());
}
