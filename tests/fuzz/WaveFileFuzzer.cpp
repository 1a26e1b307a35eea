// The path a tone file takes from the disk to the player, for libFuzzer: the gate before
// libsndfile, libsndfile's parse, reading every frame as the reading thread does, and
// going back to the start and to the middle as a replay does.
//
// What the gate lets through, libsndfile must parse in bounded time: the open and the first
// block (what the parse probe does) run under a watchdog of processor time, and an input on
// which they outlast it aborts as a crash of its own, whatever libFuzzer's -timeout says.
#include "audio/DeviceError.h"
#include "audio/WaveFile.h"

#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Far more than any parse of a 64 KiB input takes, even under the sanitizers.
constexpr long kParseSeconds = 2;

void ParseOutlasted(int) {
    static const char text[] =
        "libsndfile has not finished parsing a file that the wave gate passed\n";
    (void)!::write(2, text, sizeof text - 1);
    std::abort();
}

// Processor time, not wall time: a loop in the parser spends it, a loaded machine does not.
void Watch(bool on) {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = ParseOutlasted;
        return ::sigaction(SIGVTALRM, &action, nullptr) == 0;
    }();
    (void)installed;
    itimerval timer{};
    timer.it_value.tv_sec = on ? kParseSeconds : 0;
    ::setitimer(ITIMER_VIRTUAL, &timer, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A regular file in memory: what the gate lets through is what a disk file would be.
    static const int fd = ::memfd_create("tone.wav", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    try {
        Watch(true);
        WaveFile file(path);
        constexpr std::int64_t kBlock = 256;
        std::vector<float> block(static_cast<std::size_t>(kBlock * file.Channels()));
        (void)file.Read(block.data(), kBlock);
        Watch(false);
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
    Watch(false);
    return 0;
}
