/*
 * Drives the xdotool program, one process per call, each waited for up to 20 seconds before the
 * next.
 */
#include "XdoTool.h"

#include <QProcess>

QString XdoTool::run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void XdoTool::typeLogin(unsigned long window, const QString &name, const QString &secret)
{
    const QString id = QString::number(window);
    // The typing below names no window and goes to whichever has the focus, so --sync waits for
    // the change.
    run({"windowactivate", "--sync", id});
    run({"windowfocus", "--sync", id});
    run({"type", "--delay", "20", name});
    run({"key", "Tab"});
    run({"type", "--delay", "20", secret});
    run({"key", "Return"});
}
