#pragma once

#include <QString>
#include <QStringList>

// The test's keyboard and pointer on its own display (XTEST, through xdotool).
namespace XdoTool {
// Runs xdotool with these arguments; what it printed, trimmed.
QString run(const QStringList &arguments);
// Types a user name and password into a login dialog (name, Tab, password, Return).
void typeLogin(unsigned long window, const QString &name, const QString &secret);
} // namespace XdoTool
