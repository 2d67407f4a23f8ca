#pragma once

#include <QString>

// The installed version, as the install wrote it to settings.ini. Read once per run by whoever
// needs it first; 0.0 without the file or its keys.
struct InstalledVersion
{
    int versionMajor = 0;
    int versionMinor = 0;

    static InstalledVersion read(const QString &settingsPath);

    // "<major>.<minor>", as the update manifest names versions.
    QString text() const;
};
