#include "audio/Shortage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

std::optional<DeviceFault> Shortage() noexcept {
    // Opening a tone takes several descriptors at once (the file, the probe's socket pair,
    // the client's wakeup pipe, socket, cookie and memory pool): a step fails while a few
    // are still free, so one free descriptor does not prove there are enough.
    std::array<int, 8> taken{};
    std::size_t count = 0;
    while (count < taken.size() &&
           (taken[count] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) {
        ++count;
    }
    const bool ranOut = count < taken.size() && (errno == EMFILE || errno == ENFILE);
    for (std::size_t i = 0; i < count; ++i) {
        ::close(taken[i]);
    }
    if (ranOut) {
        return DeviceFault::TooManyFiles;
    }
    constexpr std::size_t kPoolBytes = 64 << 20;
    void* pool = ::mmap(nullptr, kPoolBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pool == MAP_FAILED) {
        return DeviceFault::OutOfMemory;
    }
    ::munmap(pool, kPoolBytes);
    return std::nullopt;
}
