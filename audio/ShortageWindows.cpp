#include "audio/Shortage.h"

#include <windows.h>

#include <cstddef>

// Handles are not the scarce kind here (no per-process table of a few thousand descriptors):
// only address space is looked at, as a sound client's buffers would take it.
std::optional<DeviceFault> Shortage() noexcept {
    constexpr std::size_t kPoolBytes = 64 << 20;
    void* pool = ::VirtualAlloc(nullptr, kPoolBytes, MEM_RESERVE, PAGE_NOACCESS);
    if (pool == nullptr) {
        return DeviceFault::OutOfMemory;
    }
    ::VirtualFree(pool, 0, MEM_RELEASE);
    return std::nullopt;
}
