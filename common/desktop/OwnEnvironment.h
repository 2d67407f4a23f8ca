#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// Variables a program sets for itself alone (the engine's process path and sandbox switch), kept
// out of what the programs it starts inherit: those get the user's environment as it was. A
// variable the user had set keeps the user's value for them; one zav added is left out.
namespace OwnEnvironment {

// Sets name for this process and remembers what it held before the first such change.
void set(const char *name, const QByteArray &value);

// The current environment with every variable set through set() put back as the user had it.
QProcessEnvironment forChildren();

} // namespace OwnEnvironment
