/*
 * Holds file reads back on request: the wrapper around FileIo::ReadAt counts itself as waiting and
 * sleeps while the stall flag is up. One mutex and one condition variable serve both the readers
 * and the test that waits for them.
 */
#include "tests/windows/ReadSeam.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
bool gStall = false;
int gWaiting = 0;

}  // namespace

// FileIo::ReadAt(int, void*, std::size_t, std::int64_t), by its mangled name.
extern "C" {

std::int64_t __real__ZN6FileIo6ReadAtEiPvyx(int fd, void* buffer, std::size_t size,
                                            std::int64_t offset);

std::int64_t __wrap__ZN6FileIo6ReadAtEiPvyx(int fd, void* buffer, std::size_t size,
                                            std::int64_t offset) {
    {
        std::unique_lock lock(gMutex);
        ++gWaiting;
        gChanged.notify_all();
        gChanged.wait(lock, [] { return !gStall; });
        --gWaiting;
    }
    // Called with the mutex released, so a slow read cannot hold up Stall or Release.
    return __real__ZN6FileIo6ReadAtEiPvyx(fd, buffer, size, offset);
}

}  // extern "C"

namespace ReadSeam {

void Stall() {
    std::lock_guard lock(gMutex);
    gStall = true;
}

bool WaitUntilAReadStalls(std::chrono::milliseconds limit) {
    std::unique_lock lock(gMutex);
    // The count alone would not do: after Release, readers not yet awake are still in it.
    return gChanged.wait_for(lock, limit, [] { return gStall && gWaiting > 0; });
}

void Release() {
    std::lock_guard lock(gMutex);
    gStall = false;
    gChanged.notify_all();
}

}  // namespace ReadSeam
