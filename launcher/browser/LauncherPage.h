#pragma once

#include <QWebEnginePage>

#include <functional>

// The browser's page: hands the engine's console messages to the browser adapter.
class LauncherPage : public QWebEnginePage
{
public:
    using ConsoleHandler = std::function<void(const QString &message, int line, const QString &sourceId)>;

    LauncherPage(QWebEngineProfile *profile, QObject *parent);

    void setConsoleHandler(ConsoleHandler handler) { m_consoleHandler = std::move(handler); }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    ConsoleHandler m_consoleHandler;
};
