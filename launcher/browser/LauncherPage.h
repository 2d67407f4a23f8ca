#pragma once

#include "LocalFileGate.h"

#include <QWebEnginePage>

#include <functional>

// The browser's page: hands the engine's console messages to the browser adapter and keeps its
// frames off local files.
class LauncherPage : public QWebEnginePage
{
public:
    using ConsoleHandler = std::function<void(const QString &message, int line, const QString &sourceId)>;

    LauncherPage(QWebEngineProfile *profile, QObject *parent);

    void setConsoleHandler(ConsoleHandler handler) { m_consoleHandler = std::move(handler); }
    void setLocalFileGate(const LocalFileGate &gate) { m_localFileGate = gate; }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    ConsoleHandler m_consoleHandler;
    LocalFileGate m_localFileGate;
};
