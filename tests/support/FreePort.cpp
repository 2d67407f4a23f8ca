/*
 * Binds to port 0, so the system picks a free port; the probe releases it on return.
 */
#include "FreePort.h"

#include <QHostAddress>
#include <QTcpServer>

int freePort(const QString &host)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(host), 0))
        return 0;
    return probe.serverPort();
}
