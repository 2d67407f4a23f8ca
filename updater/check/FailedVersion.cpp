#include "check/FailedVersion.h"

#include "Rendezvous.h"

#include <QFile>

QString FailedVersion::read(const QString &programFolder)
{
    QFile file(programFolder + Rendezvous::failedVersionFileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A version is a short word; anything longer is not one the script wrote.
    return QString::fromUtf8(file.readLine(256)).trimmed();
}
