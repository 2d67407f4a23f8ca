#pragma once

#include <QByteArray>
#include <QString>

class WrittenDocumentHandoff;

// A page's own print (window.print()): the engine renders the page to PDF, which is written into the
// program folder and handed to the viewer like a fetched document. One print at a time: a page that
// calls again while its PDF is being made gets nothing more. Main thread only.
class PagePrintJob
{
public:
    static constexpr const char *fileName = "page-print.pdf";

    // programFolder ends with "/".
    PagePrintJob(WrittenDocumentHandoff &handoff, QString programFolder);

    // A page asked to print: the print's number when its rendering should start, 0 while one is under way.
    int begin();
    // Print number `print`'s PDF, empty when the engine could not make it (the renderer ended). An answer
    // for a print given up already counts for nothing.
    void finished(int print, const QByteArray &pdf);
    // The page of print number `print` went away: the engine may never answer for it.
    void abandon(int print);
    bool isPrinting() const { return m_current != 0; }
    QString documentPath() const { return m_programFolder + QLatin1String(fileName); }

private:
    WrittenDocumentHandoff &m_handoff;
    QString m_programFolder;
    int m_current = 0; // the print under way, 0: none
    int m_last = 0;
};
