/*
 * Forks a child to run the work without root's rights and turns its exit status into the result.
 */
#include "AnotherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AnotherUser {

int runAsNobody(const std::function<int()> &work)
{
    const pid_t child = fork();
    if (child < 0)
        return Crashed;
    if (child == 0) {
        // Groups and gid go first: after setuid the child may no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(CannotBecomeNobody);
        int status = Threw;
        try {
            status = work();
        } catch (...) {
        }
        _exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Crashed;
    return WEXITSTATUS(status);
}

} // namespace AnotherUser
