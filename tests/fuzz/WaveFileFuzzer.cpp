// The path a tone file takes from the disk to the player, for libFuzzer: the gate before
// libsndfile, libsndfile's parse, reading every frame as the reading thread does, and
// going back to the start and to the middle as a replay does.
#include "audio/DeviceError.h"
#include "audio/WaveFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A regular file in memory: what the gate lets through is what a disk file would be.
    static const int fd = ::memfd_create("tone.wav", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    try {
        WaveFile file(path);
        constexpr std::int64_t kBlock = 256;
        std::vector<float> block(static_cast<std::size_t>(kBlock * file.Channels()));
        // A header may claim more frames than there are; reading stops at what there is.
        std::int64_t read = 0;
        while (read < (1 << 22) && file.Read(block.data(), kBlock) > 0) {
            read += kBlock;
        }
        (void)file.LengthMs();
        if (file.Seek(0)) {
            (void)file.Read(block.data(), kBlock);
        }
        if (file.Seek(std::max<std::int64_t>(0, file.Frames() / 2))) {
            (void)file.Read(block.data(), kBlock);
        }
    } catch (const DeviceError&) {
    }
    return 0;
}
