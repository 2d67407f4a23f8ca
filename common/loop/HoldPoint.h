#pragma once

// Where a quit request races a step that is about to run (the viewer's start, the install, ...), only
// a busy machine decides who comes first. For the tests of those races, ZAV_TEST_HOLD_AT names one
// such point: the program stops itself there (SIGSTOP) the first time it gets there, as a busy machine
// might hold it, and the test lets it go on (SIGCONT) once it has queued what races the step.
// Unset, as in any real run, reach() does nothing.
namespace HoldPoint {
// The names the tests use: "viewer-start", "updater-start", "install-tick", "relaunch-wait",
// "trial-watch".
void reach(const char *name);
} // namespace HoldPoint
