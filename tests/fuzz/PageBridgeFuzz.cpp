// The console command parser. Input: one console line as the page wrote it (UTF-8), also taken as a
// main-frame URL at a load end. A line is at most one command; a print names a plain file in the
// print base, never a path; nothing happens without the command prefix.
#include "browser/BrowserEngine.h"
#include "FuzzCheck.h"
#include "bridge/PageBridge.h"
#include "bridge/CrashPageActions.h"
#include "bridge/PortalPages.h"
#include "config/InstalledVersion.h"
#include "print/DocumentPrinter.h"
#include "window/WindowCaption.h"

#include <vector>

namespace {
const QString printBase = QStringLiteral("http://print.test/docs/");
const QString portalBase = QStringLiteral("https://portal.test");

struct Effect
{
    enum Kind { Caption, Script, Load, Print, Retry, Reload } kind;
    QString first;
    QString second;
};

class RecordingFrame : public BrowserFrame
{
public:
    explicit RecordingFrame(std::vector<Effect> &effects) : m_effects(effects) {}
    QString url() const override { return QString(); }
    void runJavaScript(const QString &code) override { m_effects.push_back({Effect::Script, code, {}}); }

private:
    std::vector<Effect> &m_effects;
};

// The engine, the window's caption, the way to the portal and the printer, as the bridge sees them.
class RecordingHost : public BrowserEngine,
                      public WindowCaption,
                      public PortalPages,
                      public CrashPageActions,
                      public DocumentPrinter
{
public:
    void setLifecycleHandler(BrowserLifecycleEvents *) override {}
    void setPageHandler(PageEvents *) override {}
    bool createBrowser() override { return false; }
    bool isInitialized() const override { return true; }
    void closeBrowser() override {}
    void destroyHostPanel() override {}
    void setCaption(const QString &caption) override { effects.push_back({Effect::Caption, caption, {}}); }
    BrowserFrame *mainFrame() override { return &frame; }
    void load(const QString &url) override { effects.push_back({Effect::Load, url, {}}); }
    QString baseUrl() const override { return portalBase; }
    void printRequested(const QString &documentUrl, const QString &localName) override
    {
        effects.push_back({Effect::Print, documentUrl, localName});
    }
    // The frame is never the offline page, so no line may ask for a try.
    bool isOfflinePage(const QString &) const override { return false; }
    void retryConnection() override { effects.push_back({Effect::Retry, {}, {}}); }
    // Nor the crash page.
    bool isCrashPage(const QString &) const override { return false; }
    void reloadAfterCrash() override { effects.push_back({Effect::Reload, {}, {}}); }

    std::vector<Effect> effects;
    RecordingFrame frame{effects};
    InstalledVersion version{1, 2};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        RecordingHost host;
        PageBridge bridge(host, host, host, host, host, host.version, printBase);
        bridge.onConsoleMessage(line);
        FUZZ_CHECK(host.effects.size() <= 1);
        if (!line.startsWith(QLatin1String("Console::")))
            FUZZ_CHECK(host.effects.empty());
        for (const Effect &e : host.effects) {
            if (e.kind == Effect::Print) {
                FUZZ_CHECK(e.second.endsWith(QLatin1String(".pdf")));
                FUZZ_CHECK(PageBridge::isPlainFileName(e.second.chopped(4)));
                FUZZ_CHECK(!e.second.contains(QLatin1Char('/')) && !e.second.contains(QLatin1Char('\\')));
                FUZZ_CHECK(e.first == printBase + e.second);
            } else {
                FUZZ_CHECK(e.kind == Effect::Script && e.first == QLatin1String("splashScreen()"));
            }
        }
    }
    {
        RecordingHost host;
        PageBridge bridge(host, host, host, host, host, host.version, printBase);
        bridge.onLoadFinished(line);
        FUZZ_CHECK(!host.effects.empty() && host.effects[0].kind == Effect::Caption);
        for (size_t i = 1; i < host.effects.size(); ++i) {
            const Effect &e = host.effects[i];
            if (e.kind == Effect::Load) {
                FUZZ_CHECK(line.contains(QLatin1String("login/index.php")));
                FUZZ_CHECK(e.first == portalBase + QLatin1String("/viewer2/login_v/index.php"));
            } else {
                FUZZ_CHECK(e.kind == Effect::Script && line.contains(QLatin1String("/portal/webclient/index.php")));
            }
        }
    }
    return 0;
}
