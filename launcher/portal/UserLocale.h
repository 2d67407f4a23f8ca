#pragma once

#include <QProcessEnvironment>
#include <QString>

// The user's locale name as language "-" territory ("ru-RU"), taken from the environment the way
// POSIX chooses the locale of messages: LC_ALL, else LC_MESSAGES, else LANG (the first that is not
// empty). "xx" when that is C, POSIX or empty, has no territory, or carries a modifier ("@euro"):
// a modified locale is not the plain one.
QString userLocaleName(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
