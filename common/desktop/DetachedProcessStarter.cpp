#include "ProcessStarter.h"

#include <QProcess>

void DetachedProcessStarter::start(const QString &program, const QStringList &arguments)
{
    // An empty working directory keeps the caller's current directory.
    QProcess::startDetached(program, arguments, QString());
}
