#include "audio/Shortage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

std::optional<DeviceFault> Shortage() noexcept {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        return DeviceFault::TooManyFiles;
    }
    if (fd >= 0) {
        ::close(fd);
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
