#include "ProcessStarter.h"

#include "OwnEnvironment.h"

#include <QProcess>

void DetachedProcessStarter::start(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The started program gets the user's environment, not the switches set for this program's engine.
    process.setProcessEnvironment(OwnEnvironment::forChildren());
    // An empty working directory keeps the caller's current directory.
    process.startDetached();
}
