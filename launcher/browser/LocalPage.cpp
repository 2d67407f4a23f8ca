/*
 * Builds the launcher's local HTML pages, stores them and recognises their addresses. document()
 * fills one template, write() puts the resulting bytes at the file path, and url() gives the
 * address to load. isShownAt() compares decoded, cleaned paths, which is why the constructor
 * cleans its path too.
 */
#include "browser/LocalPage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {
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
} // namespace

LocalPage::LocalPage(QString filePath) : m_filePath(QDir::cleanPath(std::move(filePath))) {}

QString LocalPage::url() const
{
    return QUrl::fromLocalFile(m_filePath).toString(QUrl::FullyEncoded);
}

bool LocalPage::isShownAt(const QString &url) const
{
    const QUrl shown(url);
    // Only the path is compared, so a query or fragment makes no difference.
    return shown.scheme() == QLatin1String("file") && shown.host().isEmpty() && localPath(shown) == m_filePath;
}

bool LocalPage::write(const QByteArray &page) const
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write skips commit(), and QSaveFile then leaves an earlier page as it was.
    return file.write(page) == page.size() && file.commit();
}

QByteArray LocalPage::document(const QString &title, const QString &bodyAttributes, const QString &body,
                               const QString &script)
{
    // The hash must cover exactly the text between the script tags: one space or newline added
    // around %6 would make the browser block the script. Inline handlers such as onclick are
    // blocked as well, so the script has to attach its own.
    const QByteArray scriptHash = QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha256).toBase64();
    // One arg() call fills the markers in a single pass, so a %1 inside the body or script stays
    // as it is.
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'; script-src 'sha256-%1'\">\n"
                       "<title>%2</title>\n<style>%3</style>\n</head>\n"
                       "<body%4>\n<main>\n%5</main>\n<script>%6</script>\n</body>\n</html>\n")
            .arg(QString::fromLatin1(scriptHash), title, style, bodyAttributes, body, script);
    return page.toUtf8();
}
