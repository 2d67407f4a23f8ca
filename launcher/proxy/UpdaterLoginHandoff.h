#pragma once

#include <QString>

class DetachedProcessStarter;

// The updater sends the proxy login the user gave the launcher: it gets it through its environment,
// never on its command line, from the starter that starts it.
namespace UpdaterLoginHandoff {
void install(DetachedProcessStarter &starter, const QString &updaterProgram);
} // namespace UpdaterLoginHandoff
