#include "offline/OfflinePage.h"
#include "TestFiles.h"
#include "Waiting.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <optional>

// The offline page as the launcher writes it, in the same engine: its script runs under the page's own
// content policy (the countdown moves) and its button sends the one console command the bridge takes.
namespace {

class ConsolePage : public QWebEnginePage
{
public:
    QStringList messages;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        messages << message;
    }
};

// What an expression gives in the page, as text.
std::optional<QString> evaluate(QWebEnginePage &page, const QString &expression)
{
    std::optional<QString> result;
    page.runJavaScript(expression, [&](const QVariant &value) { result = value.toString(); });
    processEventsUntil(10000, [&] { return result.has_value(); });
    return result;
}

} // namespace

TEST(OfflinePageScript, CountsDownAndItsButtonAsksForATry)
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    XvfbApplication desktop;
    ASSERT_TRUE(desktop.isRunning());

    const OfflinePage offline(freshWorkFolder(QStringLiteral("offline-script")) + "/appdata/offline.html");
    ASSERT_TRUE(offline.write({QStringLiteral("portal.example"), QStringLiteral("<b>mirror</b>")}, 2));

    QWebEngineView view;
    auto *page = new ConsolePage;
    page->setParent(&view);
    view.setPage(page);
    view.resize(800, 600);
    bool finished = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool) { finished = true; });
    page->load(QUrl(offline.url()));
    view.show();
    ASSERT_TRUE(processEventsUntil(60000, [&] { return finished; })) << "the page never finished loading";

    EXPECT_EQ(evaluate(*page, "document.querySelectorAll('li').length"), QStringLiteral("2"));
    EXPECT_EQ(evaluate(*page, "document.querySelectorAll('li')[1].textContent"), QStringLiteral("<b>mirror</b>"));
    // Two seconds to the next try: the page's own script counts them down.
    EXPECT_TRUE(processEventsUntil(10000, [&] {
        return evaluate(*page, "document.getElementById('next').textContent") ==
               QStringLiteral("Проверяем соединение…");
    })) << "the countdown never moved: " << evaluate(*page, "document.getElementById('next').textContent")
                                                .value_or("(no answer)")
                                                .toStdString();
    EXPECT_TRUE(page->messages.isEmpty()) << page->messages.join('\n').toStdString();

    evaluate(*page, "document.getElementById('retry').click()");
    ASSERT_TRUE(processEventsUntil(10000, [&] { return !page->messages.isEmpty(); }));
    EXPECT_EQ(page->messages, QStringList{QStringLiteral("Console::{\"action\":\"reconnect\"}")});
    EXPECT_EQ(evaluate(*page, "String(document.getElementById('retry').disabled)"), QStringLiteral("true"));
}
