#pragma once

#include <QByteArray>
#include <QString>

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// A new, empty folder under the test work folder that belongs to this test process alone: tests run
// in parallel processes, and a folder two of them share is a race.
QString freshWorkFolder(const QString &prefix);
