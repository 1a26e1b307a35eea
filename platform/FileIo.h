#pragma once

#include <cstddef>
#include <cstdint>

// The few calls on an open descriptor whose POSIX and Windows forms differ (FileIoPosix.cpp,
// FileIoWindows.cpp); the callers stay the same on both.
namespace FileIo {

// Reads up to size bytes at offset, leaving the file position where it was: the count read
// (0 at the end), or minus the errno of a failure.
std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset);

// The size of the file on fd, or minus the errno of a failure.
std::int64_t Size(int fd);

// Flushes what was written to fd onto the disk: 0, or the errno of a failure.
int Flush(int fd);

// Gives a new file the owner, group and permissions of the one it replaces, as far as the
// system lets; a failure leaves the defaults. Windows files take their folder's access rules.
void CopyAccess(int fd, std::uint32_t owner, std::uint32_t group, std::uint32_t mode);

}  // namespace FileIo
