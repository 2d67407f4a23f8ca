/*
 * Builds the offline page's HTML and has LocalPage write it. The markup carries the first
 * countdown text and the number of seconds, from which the script counts on in the page. The
 * script never loads anything: at zero it only changes the text, and the button only logs a
 * console message.
 */
#include "offline/OfflinePage.h"

namespace {
// Counts down to the next try (the launcher's own timer decides when it comes) and sends the
// button's request. The text is hashed into the content policy, so it must stay exactly as is here.
const QString script = QStringLiteral(
    "(function () {\n"
    "  var left = Number(document.body.getAttribute('data-seconds')) || 0;\n"
    "  var next = document.getElementById('next');\n"
    "  var retry = document.getElementById('retry');\n"
    "  function show() {\n"
    "    next.textContent = left > 0 ? 'Следующая попытка через ' + left + ' с' : 'Проверяем соединение…';\n"
    "  }\n"
    "  var ticking = setInterval(function () {\n"
    "    left = Math.max(0, left - 1);\n"
    "    show();\n"
    "    if (left === 0) clearInterval(ticking);\n"
    "  }, 1000);\n"
    "  retry.addEventListener('click', function () {\n"
    "    clearInterval(ticking);\n"
    "    left = 0;\n"
    "    show();\n"
    "    retry.disabled = true;\n"
    "    console.log('Console::{\"action\":\"reconnect\"}');\n"
    "  });\n"
    "})();\n");

// Host names go into the markup as text, so characters such as & and angle brackets must not be
// read as HTML.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}
} // namespace

bool OfflinePage::write(const QStringList &hosts, int secondsToNextTry) const
{
    return LocalPage::write(html(hosts, secondsToNextTry));
}

QByteArray OfflinePage::html(const QStringList &hosts, int secondsToNextTry)
{
    // A negative wait counts as 0, which shows the "Проверяем соединение…" text at once.
    const int seconds = qMax(0, secondsToNextTry);
    QString tried;
    // With no hosts the heading goes too, rather than standing over an empty list.
    if (!hosts.isEmpty()) {
        tried = QStringLiteral("  <p>Проверенные серверы:</p>\n  <ul>\n");
        for (const QString &host : hosts)
            tried += QStringLiteral("    <li>%1</li>\n").arg(escaped(host));
        tried += QStringLiteral("  </ul>\n");
    }
    // The same two texts stand in the script's show() and must match. With 5 seconds the page
    // opens at 5, and the script first rewrites it a second later, to 4.
    const QString countdown = seconds > 0 ? QStringLiteral("Следующая попытка через %1 с").arg(seconds)
                                          : QStringLiteral("Проверяем соединение…");

    // The script looks up the ids next and retry and the data-seconds attribute, so a rename here
    // needs one there. Both values go into a single arg() call, which fills the places together: a
    // "%2" inside a host name stays plain text instead of taking the countdown.
    return document(QStringLiteral("Нет соединения с сервером"), QStringLiteral(" data-seconds=\"%1\"").arg(seconds),
                    QStringLiteral("  <h1>Нет соединения с сервером</h1>\n"
                                   "  <p>Не удалось соединиться с сервером портала: сеть недоступна или сервер не "
                                   "отвечает.</p>\n"
                                   "%1"
                                   "  <p id=\"next\" role=\"status\">%2</p>\n"
                                   "  <button id=\"retry\" type=\"button\">Повторить</button>\n")
                        .arg(tried, escaped(countdown)),
                    script);
}
