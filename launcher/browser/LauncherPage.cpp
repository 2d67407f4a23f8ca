/*
 * Passes console messages to the handler, if set, and lets a navigation through only when the
 * gate, the guard (if set) and the base class agree.
 */
#include "browser/LauncherPage.h"

#include "browser/NavigationGuard.h"

LauncherPage::LauncherPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

void LauncherPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int lineNumber,
                                            const QString &sourceID)
{
    // Not passed on to the default, which would print every page's console output to stderr.
    if (m_consoleHandler)
        m_consoleHandler(message, lineNumber, sourceID);
}

bool LauncherPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const LocalFileGate::Frame frame = isMainFrame ? LocalFileGate::Frame::Main : LocalFileGate::Frame::Sub;
    // The order matters: the guard can start the default browser or add a trusted host, so an
    // address the file gate refuses must not reach it.
    return m_localFileGate.allows(url, frame) &&
           (!m_navigationGuard || m_navigationGuard->allows(url, type, isMainFrame)) &&
           QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
