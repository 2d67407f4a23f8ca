#include "offline/OfflinePage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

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

const QString style = QStringLiteral(R"(
  html, body {
    margin: 0;
    height: 100%;
    background: #2A2B34;
    color: #9EA3B5;
    font: 15px/1.5 "DejaVu Sans", "Segoe UI", sans-serif;
  }
  main {
    box-sizing: border-box;
    min-height: 100%;
    max-width: 640px;
    margin: 0 auto;
    padding: 48px 24px;
    display: flex;
    flex-direction: column;
    justify-content: center;
  }
  h1 {
    margin: 0 0 12px;
    color: #F2A33A;
    font-size: 22px;
    font-weight: bold;
  }
  p { margin: 0 0 12px; }
  ul { margin: 0 0 20px; padding-left: 20px; color: #D4D7E1; }
  #next { color: #D4D7E1; }
  button {
    align-self: flex-start;
    margin-top: 8px;
    padding: 10px 28px;
    border: 0;
    border-radius: 4px;
    background: #F2A33A;
    color: #1E1F26;
    font: inherit;
    font-weight: bold;
    cursor: pointer;
  }
  button:disabled { opacity: 0.6; cursor: default; }
)");

QString localPath(const QUrl &url)
{
    return QDir::cleanPath(url.path(QUrl::FullyDecoded));
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}
} // namespace

OfflinePage::OfflinePage(QString filePath) : m_filePath(QDir::cleanPath(std::move(filePath))) {}

QString OfflinePage::url() const
{
    return QUrl::fromLocalFile(m_filePath).toString(QUrl::FullyEncoded);
}

bool OfflinePage::isShownAt(const QString &url) const
{
    const QUrl shown(url);
    return shown.scheme() == QLatin1String("file") && shown.host().isEmpty() && localPath(shown) == m_filePath;
}

bool OfflinePage::write(const QStringList &hosts, int secondsToNextTry) const
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray page = html(hosts, secondsToNextTry);
    return file.write(page) == page.size() && file.commit();
}

QByteArray OfflinePage::html(const QStringList &hosts, int secondsToNextTry)
{
    const int seconds = qMax(0, secondsToNextTry);
    const QByteArray scriptHash =
        QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha256).toBase64();

    QString tried;
    if (!hosts.isEmpty()) {
        tried = QStringLiteral("  <p>Проверенные серверы:</p>\n  <ul>\n");
        for (const QString &host : hosts)
            tried += QStringLiteral("    <li>%1</li>\n").arg(escaped(host));
        tried += QStringLiteral("  </ul>\n");
    }
    const QString countdown = seconds > 0 ? QStringLiteral("Следующая попытка через %1 с").arg(seconds)
                                          : QStringLiteral("Проверяем соединение…");

    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'; script-src 'sha256-%1'\">\n"
                       "<title>Нет соединения с сервером</title>\n<style>%2</style>\n</head>\n"
                       "<body data-seconds=\"%3\">\n<main>\n"
                       "  <h1>Нет соединения с сервером</h1>\n"
                       "  <p>Не удалось соединиться с сервером портала: сеть недоступна или сервер не отвечает.</p>\n"
                       "%4"
                       "  <p id=\"next\" role=\"status\">%5</p>\n"
                       "  <button id=\"retry\" type=\"button\">Повторить</button>\n"
                       "</main>\n<script>%6</script>\n</body>\n</html>\n")
            .arg(QString::fromLatin1(scriptHash), style, QString::number(seconds), tried, escaped(countdown), script);
    return page.toUtf8();
}
