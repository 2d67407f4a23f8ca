#pragma once

#include <QByteArray>
#include <QString>

// One of the launcher's own pages (no connection, a crashed page): written into the program folder and
// opened from there, in the launcher's look, its one script allowed by a content policy that names its
// hash, so that no other script could run in it. The local-file gate lets it through as the whole page.
class LocalPage
{
public:
    explicit LocalPage(QString filePath);

    QString filePath() const { return m_filePath; }
    // The file:// address the engine is given.
    QString url() const;
    // Whether an address the engine reports is this page.
    bool isShownAt(const QString &url) const;
    // Writes the page in one piece; false when it could not be written.
    bool write(const QByteArray &page) const;

    // The whole document: title and body are HTML already escaped where they carry outside text; the
    // body element gets bodyAttributes (empty, or starting with a space).
    static QByteArray document(const QString &title, const QString &bodyAttributes, const QString &body,
                               const QString &script);

private:
    QString m_filePath;
};
