#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes the whole file, its folder made first; permissions, when given, are set afterwards.
bool writeFile(const QString &path, const QByteArray &data, QFile::Permissions permissions = {});

// A new, empty folder under the test work folder that belongs to this test process alone: tests run
// in parallel processes, and a folder two of them share is a race.
QString freshWorkFolder(const QString &prefix);
