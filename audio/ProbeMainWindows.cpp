// The parse probe on Windows (see ProbeMain.cpp): started by ParseGuard with a pipe as its
// standard input, carrying requests of a four-byte little-endian length and a UTF-8 path,
// and one as its standard output, taking one byte once each file has been tried.

#include "audio/WaveFile.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kBlockFrames = 4096;

bool ReadExactly(HANDLE from, void* buffer, DWORD size) {
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        DWORD got = 0;
        if (!::ReadFile(from, at, size, &got, nullptr) || got == 0) {
            return false;
        }
        at += got;
        size -= got;
    }
    return true;
}

void TryFile(const QByteArray& path) {
    try {
        WaveFile file(QString::fromUtf8(path));
        std::vector<float> block(static_cast<std::size_t>(kBlockFrames) *
                                 static_cast<std::size_t>(file.Channels()));
        (void)file.Read(block.data(), kBlockFrames);
    } catch (...) {
        // The player names what is wrong with the file; here only finishing counts.
    }
}

}  // namespace

int main() {
    // A crash ends the process quietly instead of showing the system's error box.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    HANDLE requests = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE answers = ::GetStdHandle(STD_OUTPUT_HANDLE);
    for (;;) {
        unsigned char size[4];
        if (!ReadExactly(requests, size, sizeof size)) {
            return 0;
        }
        const std::uint32_t length = size[0] | (size[1] << 8) | (size[2] << 16) |
                                     (static_cast<std::uint32_t>(size[3]) << 24);
        if (length == 0 || length > 64 * 1024) {
            return 0;
        }
        QByteArray path(static_cast<qsizetype>(length), '\0');
        if (!ReadExactly(requests, path.data(), length)) {
            return 0;
        }
        TryFile(path);
        const char done = 1;
        DWORD written = 0;
        if (!::WriteFile(answers, &done, 1, &written, nullptr) || written != 1) {
            return 0;
        }
    }
}
