/*
 * Reads the major and minor version numbers from the settings file, each falling back to 0 on its
 * own, and joins them as text: 1 and 4 give "1.4".
 */
#include "config/InstalledVersion.h"

#include "config/IniFile.h"
#include "Rendezvous.h"

InstalledVersion InstalledVersion::read(const QString &settingsPath)
{
    const IniFile settings(settingsPath);
    InstalledVersion version;
    version.versionMajor = settings.readInteger(Rendezvous::versionSection, Rendezvous::versionMajorKey, 0);
    version.versionMinor = settings.readInteger(Rendezvous::versionSection, Rendezvous::versionMinorKey, 0);
    return version;
}

QString InstalledVersion::text() const
{
    return QString::number(versionMajor) + QLatin1Char('.') + QString::number(versionMinor);
}
