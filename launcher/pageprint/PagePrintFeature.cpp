#include "pageprint/PagePrintFeature.h"

#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#endif

void PagePrintFeature::attach(QWebEnginePage &page, QWebEngineView &)
{
    // The job outlives every page, so the callbacks may hold it. A page that goes while its PDF is
    // being made may never be answered: its print is given up then, or no page could print again.
    QWebEnginePage *asking = &page;
    // The main frame's call (before Qt 6.8, any frame's): the whole page.
    QObject::connect(&page, &QWebEnginePage::printRequested, &page, [this, asking] {
        if (const int print = m_job.begin()) {
            QObject::connect(asking, &QObject::destroyed, [this, print] { m_job.abandon(print); });
            asking->printToPdf([this, print](const QByteArray &pdf) { m_job.finished(print, pdf); });
        }
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // An inner frame's call: that frame alone, as it asked. The main frame's is answered above.
    QObject::connect(&page, &QWebEnginePage::printRequestedByFrame, &page, [this, asking](QWebEngineFrame frame) {
        if (frame.isMainFrame())
            return;
        if (const int print = m_job.begin()) {
            QObject::connect(asking, &QObject::destroyed, [this, print] { m_job.abandon(print); });
            frame.printToPdf([this, print](const QByteArray &pdf) { m_job.finished(print, pdf); });
        }
    });
#endif
}
