#pragma once

#include <functional>

// The tone library's calls to close, renameat2 and linkat pass through here: the writer tests
// link it with -Wl,--wrap for each, which redirects only the calls made from the statically
// linked objects (libsndfile and the C library keep their own). That makes the library's
// descriptor handling observable and lets a test play a file system without some renames or
// a user who saves a file at the worst moment.
namespace Seams {

// close() calls on a descriptor that was not open: the second half of a double close, seen
// even when no other thread happened to reuse the number in between.
int ClosesOfUnopenedDescriptors();

struct RenameWorld {
    bool FlaggedRenames = true;  // false: renameat2 with flags fails with EINVAL, as on NFS
    bool HardLinks = true;       // false: linkat fails with EPERM, as on FAT
    // Runs once, inside the first renameat2 call, before it does anything.
    std::function<void()> BeforeFirstRename;
};

// Sets the world for the calls that follow; the default one is the real file system.
void Set(RenameWorld world);

}  // namespace Seams
