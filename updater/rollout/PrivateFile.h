#pragma once

#include <QByteArray>
#include <QString>

// A small file of this user's alone (0600), replaced whole: a reader sees the old content or the new,
// never a part, whatever ends the program in between.
class PrivateFile
{
public:
    // False, with the path and the reason in error, when it cannot be written.
    static bool write(const QString &path, const QByteArray &content, QString *error = nullptr);
    // Makes the folder (0700 for the last part) when missing.
    static bool makeFolder(const QString &folder, QString *error = nullptr);
};
