#pragma once

#include "browser/PageFeature.h"
#include "pageprint/PagePrintJob.h"

// Answers a page's window.print(), which the engine leaves to the program: the page (on Qt 6.8 the
// frame that asked) is rendered to PDF and goes to the viewer through the job.
class PagePrintFeature : public PageFeature
{
public:
    PagePrintFeature(WrittenDocumentHandoff &handoff, const QString &programFolder) : m_job(handoff, programFolder) {}

    void attach(QWebEnginePage &page, QWebEngineView &view) override;

private:
    PagePrintJob m_job;
};
