#pragma once

#include <sys/types.h>

// The sound library's calls to waitpid and posix_spawn pass through here: the tests that link
// it do so with -Wl,--wrap=waitpid,--wrap=posix_spawn, which redirects only the calls made from
// the statically linked objects. A test can so make a killed process look stuck in the kernel,
// as one is whose read from a hung network or FUSE file system never returns (it cannot be
// reaped until released), or make starting a process fail.
namespace ProcessSeams {

// The parse probe among this process's children, or -1: the newest one not yet ended (one
// killed earlier may wait to be reaped).
pid_t TheProbe();

// From now on a waitpid for pid finds it still running when asked not to wait (WNOHANG), and
// otherwise waits until ReleaseExits.
void HoldExitOf(pid_t pid);
// Lets every held process be reaped again.
void ReleaseExits();

// While on, every posix_spawn fails with EAGAIN.
void FailSpawns(bool on);

}  // namespace ProcessSeams
