#pragma once

#include <functional>

#include <sys/types.h>

// Root reads and writes every file, so a check of what an ordinary user cannot do runs in a child
// that has dropped to nobody. The work runs there and its return value becomes the child's exit
// status; it never returns into the test framework.
namespace AnotherUser {

constexpr uid_t nobody = 65534;

// Exit status of the work (0..255); CannotBecomeNobody when the child could not drop; Crashed when
// it ended by a signal or threw.
enum Outcome { CannotBecomeNobody = 250, Threw = 251, Crashed = 252 };
int runAsNobody(const std::function<int()> &work);

} // namespace AnotherUser
