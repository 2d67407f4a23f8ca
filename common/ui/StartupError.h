#pragma once

#include <QString>

// An error that ends a program before its window opens. Standard error alone is not enough: a program
// started from the desktop menu has no terminal, and the user would see nothing at all.
namespace StartupError {

// Writes line to standard error, then, when an X display can be opened, shows text in an error box
// titled applicationName and returns once the user has closed it. Makes the application object for
// the box when there is none yet; programPath names the program to it.
void report(const char *programPath, const QString &applicationName, const QString &line, const QString &text);

} // namespace StartupError
