/*
 * Steers process calls from the test's side and finds the running probe through /proc. The waitpid
 * wrapper looks its pid up in gHeld under gMutex, and calls the real function only when the pid is
 * absent or has been released. Spawning depends on one atomic flag and needs no lock.
 */
#include "tests/audio/ProcessSeams.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gMutex;
std::condition_variable gReleased;
std::vector<pid_t> gHeld;
std::atomic<bool> gFailSpawns{false};

// The caller must hold gMutex.
bool Held(pid_t pid) {
    return std::find(gHeld.begin(), gHeld.end(), pid) != gHeld.end();
}

}  // namespace

extern "C" {

pid_t __real_waitpid(pid_t pid, int* status, int options);
int __real_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);

int __wrap_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attributes, char* const argv[],
                       char* const envp[]) {
    if (gFailSpawns) {
        // posix_spawn hands back its error number as the result, not through errno.
        return EAGAIN;
    }
    return __real_posix_spawn(pid, path, actions, attributes, argv, envp);
}

pid_t __wrap_waitpid(pid_t pid, int* status, int options) {
    {
        std::unique_lock lock(gMutex);
        if (Held(pid)) {
            if ((options & WNOHANG) != 0) {
                // 0 is waitpid's own answer for a child that has not ended; status stays
                // untouched.
                return 0;
            }
            gReleased.wait(lock, [pid] { return !Held(pid); });
        }
    }
    return __real_waitpid(pid, status, options);
}

}  // extern "C"

namespace ProcessSeams {

pid_t TheProbe() {
    pid_t newest = -1;
    // The kernel lists children by the thread that started them, so every thread's list is read.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        pid_t pid = 0;
        while (in >> pid) {
            const std::string proc = "/proc/" + std::to_string(pid);
            std::error_code error;
            const auto image = std::filesystem::read_symlink(proc + "/exe", error);
            std::ifstream stat(proc + "/stat");
            std::string skip;
            // Kept if stat cannot be read, so a process that vanished after the listing counts as
            // ended.
            char state = 'Z';
            stat >> skip >> skip >> state;
            if (image.filename() == "guitar-tuner-probe" && state != 'Z' && state != 'X') {
                newest = std::max(newest, pid);
            }
        }
    }
    return newest;
}

void FailSpawns(bool on) {
    gFailSpawns = on;
}

void HoldExitOf(pid_t pid) {
    std::lock_guard lock(gMutex);
    gHeld.push_back(pid);
}

void ReleaseExits() {
    std::lock_guard lock(gMutex);
    // Emptied before the wake-up, since each waiter looks for its pid again.
    gHeld.clear();
    gReleased.notify_all();
}

}  // namespace ProcessSeams
