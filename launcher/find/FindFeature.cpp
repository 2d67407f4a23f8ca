#include "find/FindFeature.h"

#include "find/FindBar.h"
#include "find/FindStatus.h"
#include "log/LogCategories.h"

#include <QShortcut>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

void FindFeature::attach(QWebEnginePage &page, QWebEngineView &view)
{
    // A view given a page anew keeps its bar and its key; the bar follows the view's page of the moment.
    auto *bar = view.findChild<FindBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new FindBar(&view);
        auto *open = new QShortcut(QKeySequence(QKeySequence::Find), &view);
        open->setContext(Qt::WindowShortcut);
        QObject::connect(open, &QShortcut::activated, bar, &FindBar::open);
        const auto find = [bar, &view](QWebEnginePage::FindFlags flags) {
            if (QWebEnginePage *current = view.page())
                current->findText(bar->searchedText(), flags);
        };
        QObject::connect(bar, &FindBar::searchChanged, bar, [find] { find({}); });
        QObject::connect(bar, &FindBar::nextRequested, bar, [find] { find({}); });
        QObject::connect(bar, &FindBar::previousRequested, bar, [find] { find(QWebEnginePage::FindBackward); });
        QObject::connect(bar, &FindBar::closed, bar, [bar, &view] {
            if (QWebEnginePage *current = view.page())
                current->findText(QString()); // the highlights go with the bar
            bar->showStatus(QString());
            view.setFocus(Qt::OtherFocusReason);
            qCInfo(logView) << "find: the bar closed";
        });
    }
    QObject::connect(&page, &QWebEnginePage::findTextFinished, bar, [bar](const QWebEngineFindTextResult &result) {
        // The text searched for stays out of the log: it may be anything the user typed.
        const QString status = FindStatus::text(bar->searchedText(), result.activeMatch(), result.numberOfMatches());
        bar->showStatus(status);
        if (bar->isVisible() && !bar->searchedText().isEmpty())
            qCInfo(logView).noquote() << "find: the bar shows" << '"' + status + '"';
    });
}
