#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// The running processes whose program file lies in folder (only those named so, when a name is
// given), found through /proc.
QList<pid_t> programsOfFolder(const QString &folder, const QString &name = {});
