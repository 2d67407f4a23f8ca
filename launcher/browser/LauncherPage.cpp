#include "LauncherPage.h"

LauncherPage::LauncherPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

void LauncherPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int lineNumber,
                                            const QString &sourceID)
{
    // Not passed on to the default, which would print every page's console output to stderr.
    if (m_consoleHandler)
        m_consoleHandler(message, lineNumber, sourceID);
}
