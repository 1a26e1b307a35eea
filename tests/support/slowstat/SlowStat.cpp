// A file system whose stat takes seconds (a hung network or FUSE mount), for the tests and the
// window's bench: loaded with LD_PRELOAD, it makes every stat, statx, lstat and access of a
// path under the chosen folder (or a relative path while the working folder is under it)
// wait. SlowStatSet, found with dlsym, chooses the folder and the wait; 0 ms turns it off.
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

char gPrefix[4096];
std::atomic<int> gMs{0};

void MaybeWait(int dirfd, const char* path) {
    const int ms = gMs.load();
    if (ms <= 0 || path == nullptr || gPrefix[0] == '\0') {
        return;
    }
    const size_t length = strlen(gPrefix);
    bool slow = strncmp(path, gPrefix, length) == 0;
    if (!slow && path[0] != '/' && dirfd == AT_FDCWD) {
        char here[4096];
        slow = getcwd(here, sizeof here) != nullptr && strncmp(here, gPrefix, length) == 0;
    }
    if (slow) {
        const struct timespec wait = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        nanosleep(&wait, nullptr);
    }
}

}  // namespace

#define NEXT(name) (reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name)))

extern "C" {

void SlowStatSet(const char* prefix, int ms) {
    gMs = 0;
    strncpy(gPrefix, prefix ? prefix : "", sizeof gPrefix - 1);
    gMs = ms;
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) noexcept {
    MaybeWait(dirfd, path);
    return NEXT(statx)(dirfd, path, flags, mask, out);
}
int stat(const char* path, struct stat* out) noexcept {
    MaybeWait(AT_FDCWD, path);
    return NEXT(stat)(path, out);
}
int lstat(const char* path, struct stat* out) noexcept {
    MaybeWait(AT_FDCWD, path);
    return NEXT(lstat)(path, out);
}
int fstatat(int dirfd, const char* path, struct stat* out, int flags) noexcept {
    MaybeWait(dirfd, path);
    return NEXT(fstatat)(dirfd, path, out, flags);
}
int access(const char* path, int mode) noexcept {
    MaybeWait(AT_FDCWD, path);
    return NEXT(access)(path, mode);
}
int faccessat(int dirfd, const char* path, int mode, int flags) noexcept {
    MaybeWait(dirfd, path);
    return NEXT(faccessat)(dirfd, path, mode, flags);
}

}  // extern "C"
