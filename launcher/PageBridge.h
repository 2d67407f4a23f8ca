#pragma once

#include <QString>

#include <optional>

class PageBridgeHost;

// The commands that portal pages write to the console, and what every finished load does.
//
// Wiring: the engine raises OnConsoleMessage and OnLoadEnd on its own thread. The window's handlers
// take only what travels with the event and post it to the main thread (one queue, so the calls run
// in the order the events arrived); the posted work then calls the entry points below. The engine's
// "handled" flag of a console message is left false: these entry points never see it.
//
//   OnConsoleMessage(message, ...)  -> post: bridge.Chromium1ConsoleMessage(message)
//   OnLoadEnd(...)                  -> read engine.mainFrame() (and its GetUrl()) at the event,
//                                      post: bridge.Chromium1LoadEnd(url or std::nullopt)
//
// Nothing here waits: a print command downloads synchronously through the host, on the main thread.
class PageBridge
{
public:
    // printBaseUrl: an http address ending in "/", to which document names are appended.
    PageBridge(PageBridgeHost &host, QString printBaseUrl);

    // Main thread. Anything that is not a well-formed command is ignored silently.
    void Chromium1ConsoleMessage(const QString &message);

    // Main thread, for every load end of every frame. mainFrameUrl: the main frame's URL as read when
    // the load end was reported; empty when the browser had no main frame.
    void Chromium1LoadEnd(const std::optional<QString> &mainFrameUrl);

    static QString versionCaption(int versionMajor, int versionMinor);
    // More than 2 UTF-16 code units and none of \ / : < > " | ? * nor a control character.
    static bool isPlainFileName(const QString &name);

private:
    PageBridgeHost &m_host;
    QString m_printBaseUrl;
};
