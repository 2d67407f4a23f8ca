#include "bridge/PageBridge.h"

#include "browser/BrowserEngine.h"
#include "text/JsonText.h"
#include "LauncherTexts.h"
#include "bridge/CrashPageActions.h"
#include "bridge/PortalPages.h"
#include "config/InstalledVersion.h"
#include "print/DocumentPrinter.h"
#include "window/WindowCaption.h"

namespace {
const QString commandPrefix = QStringLiteral("Console::");
const QString webClientMarker = QStringLiteral("/portal/webclient/index.php");
const QString portalLoginMarker = QStringLiteral("login/index.php");
} // namespace

PageBridge::PageBridge(BrowserEngine &engine, WindowCaption &caption, PortalPages &portal,
                       CrashPageActions &crashPages, DocumentPrinter &printer, const InstalledVersion &version,
                       QString printBaseUrl)
    : m_engine(engine),
      m_caption(caption),
      m_portal(portal),
      m_crashPages(crashPages),
      m_printer(printer),
      m_version(version),
      m_printBaseUrl(std::move(printBaseUrl))
{
}

void PageBridge::onConsoleMessage(const QString &message)
{
    if (!message.startsWith(commandPrefix, Qt::CaseSensitive))
        return;
    // Pages may repeat the prefix anywhere, in any case, even inside strings: all of it goes.
    QString command = message;
    command.remove(commandPrefix, Qt::CaseInsensitive);

    const std::optional<JsonText> object = JsonText::parseObject(command);
    if (!object)
        return;
    const std::optional<QString> action = object->member(QStringLiteral("action"));
    if (!action)
        return;

    if (*action == QLatin1String("print")) {
        const std::optional<QString> filename = object->member(QStringLiteral("filename"));
        if (!filename || !isPlainFileName(*filename))
            return;
        const QString localName = *filename + QStringLiteral(".pdf");
        m_printer.printRequested(m_printBaseUrl + localName, localName);
    } else if (*action == QLatin1String("htaready")) {
        if (BrowserFrame *frame = m_engine.mainFrame())
            frame->runJavaScript(QStringLiteral("splashScreen()"));
    } else if (*action == QLatin1String("reconnect")) {
        // The offline page's button; from any other page the command means nothing.
        BrowserFrame *frame = m_engine.mainFrame();
        if (frame && m_portal.isOfflinePage(frame->url()))
            m_portal.retryConnection();
    } else if (*action == QLatin1String("reload")) {
        // The crash page's button, likewise.
        BrowserFrame *frame = m_engine.mainFrame();
        if (frame && m_crashPages.isCrashPage(frame->url()))
            m_crashPages.reloadAfterCrash();
    }
}

void PageBridge::onLoadFinished(const std::optional<QString> &mainFrameUrl)
{
    // The offline page stands for the missing connection: the version comes back with a real page.
    if (mainFrameUrl && m_portal.isOfflinePage(*mainFrameUrl)) {
        m_caption.setCaption(LauncherTexts::noConnectionCaption);
        return;
    }
    m_caption.setCaption(LauncherTexts::versionCaption(m_version.versionMajor, m_version.versionMinor));
    if (!mainFrameUrl)
        return;
    const QString &url = *mainFrameUrl;

    if (url.contains(webClientMarker, Qt::CaseSensitive)) {
        if (BrowserFrame *frame = m_engine.mainFrame())
            frame->runJavaScript(QStringLiteral("splashScreen(\"1\")"));
    }
    // The viewer login path does not hold this marker, so the redirect cannot repeat itself.
    if (url.contains(portalLoginMarker, Qt::CaseSensitive))
        m_engine.load(m_portal.baseUrl() + LauncherTexts::viewerLoginPath);
}

bool PageBridge::isPlainFileName(const QString &name)
{
    // The length rule also keeps out "." and "..".
    if (name.size() <= 2)
        return false;
    static const QString forbidden = QStringLiteral("\\/:<>\"|?*");
    for (const QChar c : name) {
        if (c.unicode() < 32 || forbidden.contains(c))
            return false;
    }
    return true;
}
