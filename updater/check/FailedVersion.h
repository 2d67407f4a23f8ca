#pragma once

#include <QString>

// The version that was rolled back because it did not start after its install: the install script
// writes it to .update-failed in the program folder, and the update check does not offer it again.
// Deleting the file allows it again.
class FailedVersion
{
public:
    // The file's first line, trimmed; empty without the file. programFolder ends with "/".
    static QString read(const QString &programFolder);
};
