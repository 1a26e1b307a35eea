// A tone opened on the real device by a process that is short of descriptors or of address
// space: shortage_child files|memory HEADROOM SERVER FILE. It limits itself (RLIMIT_NOFILE to
// HEADROOM descriptors above those it holds, or RLIMIT_AS to HEADROOM MiB above what it has
// mapped), opens FILE on the server and prints what the user would read, or "opened".

#include "audio/DeviceError.h"
#include "audio/PulseSoundDevice.h"
#include "ui/texts/DeviceErrors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The highest descriptor open, with every free number below it taken (by /dev/null), so that
// a limit just above it leaves exactly the headroom free.
long HighestDescriptor() {
    long highest = 2;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        // The listing's own descriptor is closed when it ends.
        const long own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const long fd = std::strtol(entry->d_name, nullptr, 10);
            if (fd != own) {
                highest = std::max(highest, fd);
            }
        }
        ::closedir(dir);
    }
    int fd = ::open("/dev/null", O_RDONLY);
    while (fd >= 0 && fd < highest) {
        fd = ::open("/dev/null", O_RDONLY);
    }
    // The first free number above the highest is headroom, not filler.
    if (fd > highest) {
        ::close(fd);
    }
    return highest;
}

unsigned long MappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            return std::stoul(line.substr(7)) * 1024;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    const std::string kind = argv[1];
    const unsigned long headroom = std::stoul(argv[2]);
    auto device = MakePulseSoundDevice(QString::fromUtf8(argv[3]));
    rlimit limit{};
    if (kind == "files") {
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(HighestDescriptor() + 1) + headroom;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    } else {
        limit.rlim_cur = limit.rlim_max = MappedBytes() + (headroom << 20);
        ::setrlimit(RLIMIT_AS, &limit);
    }
    try {
        device->Open(QString::fromUtf8(argv[4]));
        std::puts("opened");
    } catch (const DeviceError& error) {
        std::puts(DeviceErrors::Text(error.Failure()).toUtf8().constData());
    }
    return 0;
}
