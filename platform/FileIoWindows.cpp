/*
 * Carries out the same descriptor calls through Win32. Each working call first fetches the HANDLE
 * behind the C library's descriptor, answering EBADF when there is none, and turns Win32 error
 * codes into errno values so that callers need no Windows case.
 */
#include "platform/FileIo.h"

#include "platform/WindowsErrors.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace FileIo {

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        return -EBADF;
    }
    // A read with an offset of its own; the position it leaves is never used by these callers.
    OVERLAPPED at{};
    // The 64-bit offset travels as two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    // ReadFile counts in 32 bits, so a larger size is capped rather than truncated; the caller
    // gets a short count and must ask again for the rest.
    const auto want =
        static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max() / 2));
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, want, &got, &at)) {
        const DWORD error = ::GetLastError();
        // With an explicit offset, a read at or past the end fails with ERROR_HANDLE_EOF, where
        // pread returns 0.
        return error == ERROR_HANDLE_EOF ? 0 : -WindowsErrors::ToErrno(error);
    }
    return got;
}

std::int64_t Size(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE) {
        return -EBADF;
    }
    return ::GetFileSizeEx(handle, &size) ? size.QuadPart
                                          : -WindowsErrors::ToErrno(::GetLastError());
}

int Flush(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        return EBADF;
    }
    return ::FlushFileBuffers(handle) ? 0 : WindowsErrors::ToErrno(::GetLastError());
}

void CopyAccess(int, std::uint32_t, std::uint32_t, std::uint32_t) {}

}  // namespace FileIo
