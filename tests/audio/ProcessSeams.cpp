#include "tests/audio/ProcessSeams.h"

#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

std::mutex gMutex;
std::condition_variable gReleased;
std::vector<pid_t> gHeld;

bool Held(pid_t pid) {
    return std::find(gHeld.begin(), gHeld.end(), pid) != gHeld.end();
}

}  // namespace

extern "C" {

pid_t __real_waitpid(pid_t pid, int* status, int options);

pid_t __wrap_waitpid(pid_t pid, int* status, int options) {
    {
        std::unique_lock lock(gMutex);
        if (Held(pid)) {
            if ((options & WNOHANG) != 0) {
                return 0;
            }
            gReleased.wait(lock, [pid] { return !Held(pid); });
        }
    }
    return __real_waitpid(pid, status, options);
}

}  // extern "C"

namespace ProcessSeams {

void HoldExitOf(pid_t pid) {
    std::lock_guard lock(gMutex);
    gHeld.push_back(pid);
}

void ReleaseExits() {
    std::lock_guard lock(gMutex);
    gHeld.clear();
    gReleased.notify_all();
}

}  // namespace ProcessSeams
