// Listening started by a process short of address space: capture_shortage_child HEADROOM
// SERVER. It limits RLIMIT_AS to HEADROOM MiB above what it has mapped, starts the capture
// device on the server's default source and prints why it could not, or "started".

#include "audio/PulseCaptureDevice.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <string>

namespace {

unsigned long MappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            return std::stoul(line.substr(7)) * 1024;
        }
    }
    return 0;
}

const char* NameOf(TCaptureDevice::TError error) {
    using TError = TCaptureDevice::TError;
    switch (error) {
        case TError::None:
            return "started";
        case TError::NoServer:
            return "NoServer";
        case TError::NotAnswering:
            return "NotAnswering";
        case TError::Refused:
            return "Refused";
        case TError::NoSource:
            return "NoSource";
        case TError::SourceGone:
            return "SourceGone";
        case TError::ServerGone:
            return "ServerGone";
        case TError::TooManyFiles:
            return "TooManyFiles";
        case TError::OutOfMemory:
            return "OutOfMemory";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const unsigned long headroom = std::stoul(argv[1]);
    auto device = MakePulseCaptureDevice(QString::fromUtf8(argv[2]));
    const std::array<double, 6> strings{329.63, 246.94, 196.00, 146.83, 110.00, 82.41};
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = MappedBytes() + (headroom << 20);
    ::setrlimit(RLIMIT_AS, &limit);
    try {
        std::puts(NameOf(device->Start(QString(), strings)));
    } catch (const std::bad_alloc&) {
        std::puts("bad_alloc");
    }
    device->Stop();
    return 0;
}
