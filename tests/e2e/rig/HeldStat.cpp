// Preloaded into the program under test (LD_PRELOAD) to stand for a folder whose files
// answer slowly, as a hung network share does: every look at a tone file (stat, lstat, statx,
// access and their kin) waits while the file that TUNER_HELD_STAT_UNTIL names does not exist.
// The first look that waits creates the file that TUNER_HELD_STAT_SEEN names.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool IsToneFile(const char* path) {
    if (!path) {
        return false;
    }
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    static const char* const Names[] = {"1st.wav", "2nd.wav", "3rd.wav",
                                        "4th.wav", "5th.wav", "6th.wav"};
    for (const char* tone : Names) {
        if (std::strcmp(name, tone) == 0) {
            return true;
        }
    }
    return false;
}

template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void HoldIfTone(const char* path) {
    const char* until = std::getenv("TUNER_HELD_STAT_UNTIL");
    if (!until || !IsToneFile(path)) {
        return;
    }
    using Access = int (*)(const char*, int);
    static const Access realAccess = Real<Access>("access");
    if (realAccess(until, F_OK) == 0) {
        return;
    }
    if (const char* seen = std::getenv("TUNER_HELD_STAT_SEEN")) {
        using Open = int (*)(const char*, int, ...);
        static const Open realOpen = Real<Open>("open");
        const int fd = realOpen(seen, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
        }
    }
    const timespec pause{0, 5'000'000};
    while (realAccess(until, F_OK) != 0) {
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

#define HELD(ret, name, params, args, path)     \
    extern "C" ret name params {                \
        using Fn = ret(*) params;               \
        static const Fn real = Real<Fn>(#name); \
        HoldIfTone(path);                       \
        return real args;                       \
    }

struct statx;
HELD(int, stat, (const char* p, struct stat* s), (p, s), p)
HELD(int, stat64, (const char* p, struct stat64* s), (p, s), p)
HELD(int, lstat, (const char* p, struct stat* s), (p, s), p)
HELD(int, lstat64, (const char* p, struct stat64* s), (p, s), p)
HELD(int, fstatat, (int d, const char* p, struct stat* s, int f), (d, p, s, f), p)
HELD(int, fstatat64, (int d, const char* p, struct stat64* s, int f), (d, p, s, f), p)
HELD(int, statx, (int d, const char* p, int f, unsigned m, struct statx* s), (d, p, f, m, s), p)
HELD(int, access, (const char* p, int m), (p, m), p)
HELD(int, faccessat, (int d, const char* p, int m, int f), (d, p, m, f), p)
HELD(int, euidaccess, (const char* p, int m), (p, m), p)
HELD(int, __xstat, (int v, const char* p, struct stat* s), (v, p, s), p)
HELD(int, __xstat64, (int v, const char* p, struct stat64* s), (v, p, s), p)
HELD(int, __lxstat, (int v, const char* p, struct stat* s), (v, p, s), p)
HELD(int, __lxstat64, (int v, const char* p, struct stat64* s), (v, p, s), p)
