/*
 * Carries out the descriptor calls with pread, fstat, fsync, fchown and fchmod, handing failures
 * back as errno values except in CopyAccess, which drops them.
 */
#include "platform/FileIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace FileIo {

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0) {
            return got;
        }
        // A signal that interrupts the read before any data arrives is no failure, so it is
        // retried.
        if (errno != EINTR) {
            return -errno;
        }
    }
}

std::int64_t Size(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -errno;
}

int Flush(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

void CopyAccess(int fd, std::uint32_t owner, std::uint32_t group, std::uint32_t mode) {
    if (owner != ::geteuid() || group != ::getegid()) {
        [[maybe_unused]] const int ignored = ::fchown(fd, owner, group);
    }
    ::fchmod(fd, mode & 01777);
}

}  // namespace FileIo
