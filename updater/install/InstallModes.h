#pragma once

#include <optional>

// The updater's modes that change the program folder, run without a window and before any of the
// updater's own start (log, policy, its lock), each under the install's lock on the folder:
//
//   update --install [--trial SECONDS VERSION]   installs update.zip (see PackageInstall); on trial, the
//                                                backup stays until VERSION has started, at least
//                                                SECONDS from now and 60 s after the install ends
//   update --recover                             rolls back (or finishes) a run cut short; leaves a
//                                                trial alone before its deadline or while a launcher
//                                                of the folder runs, and rolls it back after
//   update --confirm                             the version on trial stands: the backup goes
//   update --roll-back                           the version on trial failed: the one before goes back
//
// "--folder DIR" after the mode names the program folder; without it, the updater's own. Each exits 0
// when the folder is whole (or installed) and 1 otherwise; what happened is in update.log.
namespace InstallModes {
// Found in the updater's file by the install script, which so tells an updater that has these modes
// from an older one that would open its window instead.
inline constexpr const char *mark = "zav-install-modes: 1";

// The status to end with, when the arguments name a mode; nothing otherwise.
std::optional<int> run(int argc, char **argv);
} // namespace InstallModes
