#pragma once

#include <QString>

// A port on which nothing listens now on host (a loopback address), for a server that starts later;
// 0 when none could be had.
int freePort(const QString &host = QStringLiteral("127.0.0.1"));
