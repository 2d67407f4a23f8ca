#pragma once

#include "browser/BrowserEngine.h"

#include <QString>

#include <optional>

class CrashPageActions;
class DocumentPrinter;
class PortalPages;
class WindowCaption;
struct InstalledVersion;

// The commands that portal pages write to the console, and what every finished load does. The
// engine hands both here as queued calls on the main thread, in the order it raised them. Nothing
// here waits: a print command goes to the printer, whose download runs on a worker.
class PageBridge : public PageEvents
{
public:
    // printBaseUrl: an http address ending in "/", to which document names are appended. The version
    // is the installed one, read when the window was made.
    PageBridge(BrowserEngine &engine, WindowCaption &caption, PortalPages &portal, CrashPageActions &crashPages,
               DocumentPrinter &printer, const InstalledVersion &version, QString printBaseUrl);

    // Anything that is not a well-formed command is ignored silently.
    void onConsoleMessage(const QString &message) override;
    void onLoadFinished(const std::optional<QString> &mainFrameUrl) override;

    // More than 2 UTF-16 code units and none of \ / : < > " | ? * nor a control character.
    static bool isPlainFileName(const QString &name);

private:
    BrowserEngine &m_engine;
    WindowCaption &m_caption;
    PortalPages &m_portal;
    CrashPageActions &m_crashPages;
    DocumentPrinter &m_printer;
    const InstalledVersion &m_version;
    QString m_printBaseUrl;
};
