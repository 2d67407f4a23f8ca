#pragma once

#include <QProcessEnvironment>
#include <QString>

// This desk's name for phased releases and failure reports: 16 random bytes in hex, made once and
// kept in the user's state folder, outside the program folder, so that installs, package refreshes
// and update packages never touch or carry it. It says nothing of the machine or its user.
class DeskId
{
public:
    // ${XDG_STATE_HOME:-~/.local/state}/zav/, ending with "/"; a relative XDG_STATE_HOME is ignored.
    static QString folder(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    static QString fileName() { return QStringLiteral("desk-id"); }

    // The id kept in folder; a new one is made and kept there when there is none or the file holds
    // no id. Empty, with why in error, when none can be kept: then this run has none.
    static QString loadOrMake(const QString &folder, QString *error = nullptr);

    // 32 lower-case hex digits.
    static bool isWellFormed(const QString &id);
};
