#include "platform/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Close();
        FFd = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    Close();
}

int UniqueFd::Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
}

int UniqueFd::Close() {
    if (FFd < 0) {
        return 0;
    }
    // Linux frees the number even when close fails, so it is never closed again.
    const int rc = ::close(Release());
    return rc == 0 ? 0 : errno;
}
