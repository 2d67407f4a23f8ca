/*
 * Builds the crash page's HTML around one button and the script that answers it. A click leaves
 * the page as a console message, so the page needs no address to reload and never learns one; the
 * script finds the button by the id reload, which the markup in html() must keep.
 */
#include "crash/CrashPage.h"

namespace {
// Sends the button's request. The text is hashed into the content policy, so it must stay exactly as is.
const QString script = QStringLiteral(
    "(function () {\n"
    "  var reload = document.getElementById('reload');\n"
    "  reload.addEventListener('click', function () {\n"
    "    reload.disabled = true;\n"
    "    console.log('Console::{\"action\":\"reload\"}');\n"
    "  });\n"
    "})();\n");
} // namespace

QByteArray CrashPage::html()
{
    return document(QStringLiteral("Страница перестала работать"), QString(),
                    QStringLiteral("  <h1>Страница перестала работать</h1>\n"
                                   "  <p>Процесс, который показывает страницу портала, несколько раз подряд "
                                   "завершился аварийно. Чтобы сбой не повторялся без конца, страница больше не "
                                   "загружается сама.</p>\n"
                                   "  <p>Нажмите «Перезагрузить», чтобы открыть её снова.</p>\n"
                                   "  <button id=\"reload\" type=\"button\">Перезагрузить</button>\n"),
                    script);
}
