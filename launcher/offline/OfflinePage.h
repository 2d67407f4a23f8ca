#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The launcher's own page for a missing connection, shown instead of the engine's error page: what
// happened, the servers tried, a countdown to the next try and a "Повторить" button. The button's
// one way back is a console command (PageBridge). The page is written into the program folder and
// opened from there; the local-file gate lets it through as the whole page, like the loader page.
class OfflinePage
{
public:
    explicit OfflinePage(QString filePath);

    QString filePath() const { return m_filePath; }
    // The file:// address the engine is given.
    QString url() const;
    // Whether an address the engine reports is this page.
    bool isShownAt(const QString &url) const;
    // Writes the page in one piece; false when it could not be written.
    bool write(const QStringList &hosts, int secondsToNextTry) const;

    // The whole page. The hosts are escaped; the script runs under a content policy that names its
    // hash, so no other script could.
    static QByteArray html(const QStringList &hosts, int secondsToNextTry);

private:
    QString m_filePath;
};
