/*
 * Stands between the linked calls and the real pread and strerror, which the wrappers call once
 * their own work is done. A read meets the stall flags under gMutex first and the error in
 * gFailWith second, so an error set during a stall also fails the reads released from it. The
 * FileSeams functions set these from the test's side.
 */
#include "tests/audio/FileSeams.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
bool gStall = false;  // new reads wait
bool gHold = false;   // reads that wait go on waiting
int gWaiting = 0;
std::atomic<int> gFailWith{0};
std::atomic<int> gStrerrorsOffMain{0};
// Set during static initialisation, hence on the thread that starts the program.
const std::thread::id gMainThread = std::this_thread::get_id();

}  // namespace

extern "C" {

ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
char* __real_strerror(int error);

ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
    {
        std::unique_lock lock(gMutex);
        if (gStall) {
            ++gWaiting;
            gChanged.notify_all();
            // Waiting gives up gMutex, so the test can still change the flags. Only gHold is
            // tested, which keeps this read here after LetNewReadsPass clears gStall.
            gChanged.wait(lock, [] { return !gHold; });
            --gWaiting;
        }
    }
    if (const int error = gFailWith.load()) {
        errno = error;
        return -1;
    }
    return __real_pread(fd, buffer, count, offset);
}

char* __wrap_strerror(int error) {
    if (std::this_thread::get_id() != gMainThread) {
        ++gStrerrorsOffMain;
    }
    return __real_strerror(error);
}

}  // extern "C"

namespace FileSeams {

void StallReads() {
    std::lock_guard lock(gMutex);
    gStall = true;
    gHold = true;
}

void LetNewReadsPass() {
    std::lock_guard lock(gMutex);
    gStall = false;
}

bool WaitUntilAReadStalls(std::chrono::milliseconds limit) {
    std::unique_lock lock(gMutex);
    return gChanged.wait_for(lock, limit, [] { return gWaiting > 0; });
}

void ReleaseReads() {
    std::lock_guard lock(gMutex);
    gStall = false;
    gHold = false;
    gChanged.notify_all();
}

void FailReadsWith(int error) {
    gFailWith = error;
}

int StrerrorCallsOffTheMainThread() {
    return gStrerrorsOffMain.load();
}

}  // namespace FileSeams
