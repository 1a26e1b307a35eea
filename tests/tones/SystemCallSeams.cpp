/*
 * Stands between the tone library and three system calls: it counts closes of descriptors that are
 * not open, and makes renames and links fail as the current world demands. Calls that are not
 * refused go on to the real function, whose __real_ name the linker supplies.
 */
#include "SystemCallSeams.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

// Counts over the whole process and is not reset by Set, so a test has to compare values before
// and after.
std::atomic<int> gUnopenedCloses{0};
std::mutex gWorldMutex;
Seams::RenameWorld gWorld;
bool gRenamed = false;

}  // namespace

extern "C" {

int __real_close(int fd);
int __real_renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                     unsigned int flags);
int __real_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);

int __wrap_close(int fd) {
    // F_GETFD only queries the descriptor, so the real close below still gives the caller its
    // usual result.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
        ++gUnopenedCloses;
    }
    return __real_close(fd);
}

int __wrap_renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                     unsigned int flags) {
    std::function<void()> before;
    bool flagged = true;
    {
        const std::lock_guard lock(gWorldMutex);
        // Marked before the hook runs, so a rename made by the hook does not start it again.
        if (!gRenamed) {
            gRenamed = true;
            before = gWorld.BeforeFirstRename;
        }
        flagged = gWorld.FlaggedRenames;
    }
    // Called after the lock is released: a hook that renames, links or calls Set would otherwise
    // deadlock on gWorldMutex.
    if (before) {
        before();
    }
    if (flags != 0 && !flagged) {
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

int __wrap_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    bool links = true;
    {
        const std::lock_guard lock(gWorldMutex);
        links = gWorld.HardLinks;
    }
    if (!links) {
        errno = EPERM;
        return -1;
    }
    return __real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}

}  // extern "C"

namespace Seams {

int ClosesOfUnopenedDescriptors() {
    return gUnopenedCloses;
}

void Set(RenameWorld world) {
    const std::lock_guard lock(gWorldMutex);
    gWorld = std::move(world);
    gRenamed = false;
}

}  // namespace Seams
