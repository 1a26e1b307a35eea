#pragma once

#include <sys/types.h>

// The sound library's calls to waitpid pass through here: the tests that link it do so with
// -Wl,--wrap=waitpid, which redirects only the calls made from the statically linked objects.
// A test can so make a killed process look stuck in the kernel, as one is whose read from a
// hung network or FUSE file system never returns: it cannot be reaped until released.
namespace ProcessSeams {

// From now on a waitpid for pid finds it still running when asked not to wait (WNOHANG), and
// otherwise waits until ReleaseExits.
void HoldExitOf(pid_t pid);
// Lets every held process be reaped again.
void ReleaseExits();

}  // namespace ProcessSeams
