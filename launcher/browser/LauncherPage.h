#pragma once

#include "browser/LocalFileGate.h"

#include <QWebEnginePage>

#include <functional>

class NavigationGuard;

// The browser's page: hands the engine's console messages to the browser adapter and keeps its
// frames off local files and its window off foreign sites.
class LauncherPage : public QWebEnginePage
{
public:
    using ConsoleHandler = std::function<void(const QString &message, int line, const QString &sourceId)>;

    LauncherPage(QWebEngineProfile *profile, QObject *parent);

    void setConsoleHandler(ConsoleHandler handler) { m_consoleHandler = std::move(handler); }
    void setLocalFileGate(const LocalFileGate &gate) { m_localFileGate = gate; }
    // Without one every navigation that the local-file gate lets through goes ahead.
    void setNavigationGuard(NavigationGuard *guard) { m_navigationGuard = guard; }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    ConsoleHandler m_consoleHandler;
    LocalFileGate m_localFileGate;
    NavigationGuard *m_navigationGuard = nullptr;
};
