// The wave gate's walk of a file (Riff::Walk, read with pread as WaveFile reads it) beside
// libsndfile opening the same file and decoding its first block, as the parse probe does:
// the gate's cost is worth a look only against the parse it stands before. Rounds of the two
// are interleaved, so both columns see the same machine; the figures are medians. A file on
// which libsndfile never finishes has no second column.

#include "audio/WaveGate.h"

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Shifts the value down a byte at a time, and the cast keeps the low eight bits, so the lowest
// byte comes first whatever the machine's own byte order: 0xFFFFFFF0 becomes F0 FF FF FF.
std::string Le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// The size is written as given and never checked against body, so a chunk can claim bytes that are
// not there. The id must hold at least four characters.
std::string Chunk(const char* id, std::uint32_t size, const std::string& body = {}) {
    return std::string(id, 4) + Le32(size) + body;
}

// A 16-bit mono 48 kHz header for dataSize bytes of samples.
std::string Header(std::uint32_t dataSize, const std::string& before = {}) {
    // The length is given because the literal holds zero bytes; without it the string would end at
    // the first one.
    const std::string fmt =
        Chunk("fmt ", 16, std::string("\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 16));
    const std::string chunks = fmt + before + Chunk("data", dataSize);
    // The samples count in the RIFF size though they are not in the returned string. The cast
    // wraps the sum at 32 bits: for a dataSize of 0xFFFFFFF0, 4 + 32 + 4294967280 is written as
    // 20.
    return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size() + dataSize)) + "WAVE" +
           chunks;
}

// Four seconds, as the program's own tones: a LIST/INFO chunk, then the samples.
std::string Tone() {
    const std::string info =
        Chunk("LIST", 4 + 8 + 24,
              "INFO" + Chunk("ISFT", 24, std::string("tonegen reference tone\0\0", 24)));
    std::string samples(4 * 48000 * 2, '\0');
    // Sets just the high byte of each sample: a sawtooth from 0 to 63 × 256 = 16128 that repeats
    // every 64 samples, 750 Hz at 48 kHz.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        samples[i + 1] = static_cast<char>((i / 2) % 64);
    }
    return Header(static_cast<std::uint32_t>(samples.size()), info) + samples;
}

std::string Repeat(const std::string& piece, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += piece;
    }
    return all;
}

struct File {
    const char* Name;
    std::string Bytes;
    // Zero leaves the file as long as Bytes.
    std::int64_t Length;  // sparse past Bytes
    bool LibsndfileEnds;
    int Rounds;
};

const char* Said(WaveGate::Verdict verdict) {
    switch (verdict) {
        case WaveGate::Verdict::Pass:
            return "passes";
        case WaveGate::Verdict::NotWave:
            return "not wave";
        case WaveGate::Verdict::Damaged:
            return "damaged";
        case WaveGate::Verdict::ReadFailed:
            return "read failed";
    }
    return "?";
}

// GateUs returns only a time, so it leaves the verdict here; main prints that of the file's last
// round.
WaveGate::Verdict gLastVerdict = WaveGate::Verdict::Pass;

// Opening, finding the length and closing stay outside the clock. The reads carry their own
// offset, so it does not matter that lseek left the position at the end.
double GateUs(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::int64_t length = ::lseek(fd, 0, SEEK_END);
    const auto start = Clock::now();
    const WaveGate::Verdict verdict = WaveGate::Check(
        [fd](std::int64_t offset, void* buffer, std::size_t size) -> std::int64_t {
            const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
            return got < 0 ? -1 : got;
        },
        length);
    const auto took = Clock::now() - start;
    ::close(fd);
    gLastVerdict = verdict;
    return std::chrono::duration<double, std::micro>(took).count();
}

// The clock covers opening, decoding and closing. If the open fails, the time is that of the
// failed attempt.
double ParseUs(const std::string& path) {
    const auto start = Clock::now();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file != nullptr) {
        // sf_readf_float counts frames, not samples, so the block needs room for 4096 times the
        // channels.
        std::vector<float> block(4096 * static_cast<std::size_t>(std::max(1, info.channels)));
        sf_readf_float(file, block.data(), 4096);
        sf_close(file);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// For an even count this takes the upper of the two middle values: of 300, the 151st smallest.
// There must be at least one value.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    char folder[] = "/tmp/gate-bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return 1;
    }
    constexpr std::int64_t kGiB = std::int64_t{1} << 30;
    const std::string tone = Tone();
    // What is appended to the tone lies past the end its RIFF size declares. A chunk of 0xFFFFFFF8
    // bytes plus its 8-byte header spans exactly 2^32, which is 0 in 32-bit arithmetic.
    const std::vector<File> files{
        {"4 s tone with LIST/INFO (the program's own)", tone, 0, true, 300},
        {"the same + 100 KiB of zeros", tone + std::string(100 * 1024, '\0'), 0, true, 300},
        {"the same + 20,000 empty JUNK chunks", tone + Repeat(Chunk("JUNK", 0), 20000), 0, true,
         300},
        {"4 GiB of samples padded to 5 GiB (sparse)", Header(0xFFFFFFF0), 5 * kGiB, true, 100},
        {"LIST/INFO sub-chunk size wrapping (80 B)",
         Header(0, Chunk("LIST", 30,
                         "INFO" + Chunk("INAM", 4, std::string("A\0\0\0", 4)) +
                             Chunk("tune", 0xFFFFFFF8))),
         0, false, 100},
        {"JUNK of 0xFFFFFFF8 past 4 GiB (sparse)", tone + Chunk("JUNK", 0xFFFFFFF8), 5 * kGiB,
         false, 30},
    };
    std::printf(
        "| File | Gate says | Gate walk, µs | libsndfile open + first block, µs | "
        "Gate / open |\n");
    std::printf("|---|---|---:|---:|---:|\n");
    int index = 0;
    for (const File& file : files) {
        const std::string path = std::string(folder) + "/" + std::to_string(index++) + ".wav";
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before truncate and the timed reads.
        std::ofstream(path, std::ios::binary) << file.Bytes;
        // Growing the file leaves a hole that reads as zeros, so 5 GiB takes hardly any disk
        // space.
        if (file.Length > 0 && ::truncate(path.c_str(), file.Length) != 0) {
            return 1;
        }
        std::vector<double> gate, parse;
        for (int round = 0; round < file.Rounds; ++round) {
            gate.push_back(GateUs(path));
            if (file.LibsndfileEnds) {
                parse.push_back(ParseUs(path));
            }
        }
        if (file.LibsndfileEnds) {
            // The last column divides the two medians; it is not the median of each round's ratio.
            std::printf("| %s | %s | %.1f | %.1f | %.2f |\n", file.Name, Said(gLastVerdict),
                        Median(gate), Median(parse), Median(gate) / Median(parse));
        } else {
            std::printf("| %s | %s | %.1f | never ends | — |\n", file.Name, Said(gLastVerdict),
                        Median(gate));
        }
        // Each file goes before the next is made, and rmdir needs the folder empty.
        std::remove(path.c_str());
    }
    ::rmdir(folder);
    return 0;
}
