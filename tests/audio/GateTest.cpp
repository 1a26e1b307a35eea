// The wave gate's verdicts on files held in memory, up to 5 GiB of them (the bytes past the
// header are zeros and never stored): what libsndfile 1.2.0 would walk for ever is refused,
// what it walks to an end passes, however many chunks or padding bytes that takes.
#include "audio/WaveGate.h"
#include "core/RiffWalk.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Verdict = WaveGate::Verdict;

std::string FromBase64(const char* text) {
    return QByteArray::fromBase64(text).toStdString();
}

std::string Le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

std::string Chunk(const char* id, std::uint32_t size, const std::string& body = {}) {
    return std::string(id, 4) + Le32(size) + body;
}

// 16-bit mono at 8 kHz.
std::string Fmt() {
    return Chunk("fmt ", 16, std::string("\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0", 16));
}

std::string Riff(const std::string& chunks) {
    return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string Repeat(const std::string& piece, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += piece;
    }
    return all;
}

// The sound of a tenth of a second, then 4 GiB of it: the data chunk's size at its most.
std::string Moment() {
    return Riff(Fmt() + Chunk("data", 1600)) + std::string(1600, '\x11');
}

std::string Largest() {
    return Riff(Fmt() + Chunk("data", 0xFFFFFFF0));
}

struct GateCase {
    const char* Case;
    // The file's first bytes, made when the row runs: a table of some hundred kilobytes kept
    // for the program's life would only slow its end.
    std::function<std::string()> Head;
    std::int64_t Length;  // the file's length, zeros after Head; 0 for Head's own
    Verdict Expected;
};

void PrintTo(const GateCase& row, std::ostream* out) {
    *out << row.Case;
}

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

Verdict Check(const std::string& head, std::int64_t length) {
    const auto stored = static_cast<std::int64_t>(head.size());
    return WaveGate::Check(
        [&](std::int64_t offset, void* buffer, std::size_t size) -> std::int64_t {
            if (offset >= length) {
                return 0;
            }
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(size), length - offset));
            std::memset(buffer, 0, count);
            if (offset < stored) {
                std::memcpy(
                    buffer, head.data() + offset,
                    std::min<std::size_t>(count, static_cast<std::size_t>(stored - offset)));
            }
            return static_cast<std::int64_t>(count);
        },
        length);
}

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, RefusesWhatLibsndfileWouldWalkForEverAndPassesTheRest) {
    const std::string head = GetParam().Head();
    const std::int64_t length =
        GetParam().Length > 0 ? GetParam().Length : static_cast<std::int64_t>(head.size());
    EXPECT_EQ(Check(head, length), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Gate,
    ::testing::Values(
        // A top-level INFO chunk whose sub-chunk size wraps libsndfile's 32-bit count back to
        // where it began.
        GateCase{"TopLevelInfoChunk",
                 [] {
                     return FromBase64(
                         "UklGRooAAABXQVZFZm10IBAAAAABAAEAJB8+gAAAAAEAJxAASU5GTx4AAAAAAACA9////"
                         "wAAAAAAPld9TElTVB4AAAAAAACA9///");
                 },
                 0, Verdict::Damaged},
        // LIST/INFO with a sub-chunk of size 0xFFFFFFF8: a jump of 8 bytes back.
        GateCase{"InfoSubChunkSizeWrap",
                 [] {
                     return FromBase64(
                         "UklGRooAAABXQVZFZm10IBAAAAABAAABQB8AAIA+AAACABAATElTVB4AAABJTkZPSU5BTQQ"
                         "AAABBAAAAdgAAAAAAAAB0dW5l+P///3RtdCA=");
                 },
                 0, Verdict::Damaged},
        // Found by the fuzzer: a LIST chunk with an exif sub-chunk, walked for ever.
        GateCase{"ListExifSubChunk",
                 [] {
                     return FromBase64(
                         "UklGRooAAABXQVZFTElTVB7///9leGlmAP9AHwAA/1JldWNtKQAA/////"
                         "////////////+////8AgP//");
                 },
                 0, Verdict::Damaged},
        GateCase{"ListSubChunkJumpingBack",
                 [] {
                     return Riff(Fmt() + Chunk("LIST", 0x100,
                                               "abcd" + Le32(0xFFFFFFF8) + std::string(16, '\0')));
                 },
                 0, Verdict::Damaged},
        // The same jump back in a file past 4 GiB, where no 32-bit size reaches the end.
        GateCase{"JunkJumpingBackPastFourGiB", [] { return Moment() + Chunk("JUNK", 0xFFFFFFF8); },
                 5 * kGiB, Verdict::Damaged},
        GateCase{"Plain", Moment, 0, Verdict::Pass},
        GateCase{"ListInfoBeforeTheData",
                 [] {
                     return Riff(Fmt() + Chunk("LIST", 16, "INFO" + Chunk("ISFT", 4, "tone")) +
                                 Chunk("data", 4, "\1\2\3\4"));
                 },
                 0, Verdict::Pass},
        GateCase{"ZeroPaddingOf100KiB", Moment, 1600 + 44 + 100 * 1024, Verdict::Pass},
        // libsndfile's header cache fills long before it comes to the end of these.
        GateCase{"TwentyThousandEmptyChunks",
                 [] { return Moment() + Repeat(Chunk("JUNK", 0), 20000); }, 0, Verdict::Pass},
        GateCase{"TwentyThousandEmptyListChunks",
                 [] {
                     return Riff(Fmt() + Repeat(Chunk("LIST", 4, "INFO"), 20000) +
                                 Chunk("data", 2, "\1\2"));
                 },
                 0, Verdict::Pass},
        GateCase{"FourGiBPaddedToFive", Largest, 5 * kGiB, Verdict::Pass},
        GateCase{"FourGiBCutShort", Largest, 3 * kGiB, Verdict::Pass},
        GateCase{"ChunkPastTheEnd", [] { return Moment() + Chunk("JUNK", 1000); }, 0,
                 Verdict::Pass},
        GateCase{"NotRiff", [] { return std::string("OggS\0\2\0\0\0\0\0\0\0\0", 14); }, 0,
                 Verdict::NotWave},
        GateCase{"RiffButNotWave", [] { return "RIFF" + Le32(4) + "AVI "; }, 0, Verdict::NotWave},
        GateCase{"ShortOfTheFormName", [] { return "RIFF" + Le32(4); }, 0, Verdict::Damaged}),
    [](const auto& row) { return std::string(row.param.Case); });

// A read the system fails is named as such, not as a damaged file.
TEST(GateReads, AFailedReadIsAReadFailure) {
    const std::string file = Moment();
    int reads = 0;
    const Verdict verdict = WaveGate::Check(
        [&](std::int64_t offset, void* buffer, std::size_t size) -> std::int64_t {
            if (++reads > 3) {
                return -1;
            }
            const auto count = std::min<std::size_t>(
                size, file.size() - static_cast<std::size_t>(std::min<std::int64_t>(
                                        offset, static_cast<std::int64_t>(file.size()))));
            std::memcpy(buffer, file.data() + offset, count);
            return static_cast<std::int64_t>(count);
        },
        static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(verdict, Verdict::ReadFailed);
}

// The walk reports the text of an INFO string where libsndfile reads one, and none of a
// string it skips as too long for its buffer.
TEST(RiffWalk, ShowsTheInfoTextsLibsndfileReads) {
    const std::string file = Riff(
        Fmt() +
        Chunk("LIST", 30,
              "INFO" + Chunk("ISFT", 4, "tone") + Chunk("INAM", 6, std::string("name\0\0", 6))) +
        Chunk("LIST", 2060, "INFO" + Chunk("ICMT", 2048, std::string(2048, 'x'))) +
        Chunk("data", 2, "\1\2"));
    std::vector<std::string> texts;
    const Riff::Walked walked = Riff::Walk(
        [&](std::int64_t offset, void* buffer, std::size_t size) -> std::int64_t {
            if (offset >= static_cast<std::int64_t>(file.size())) {
                return 0;
            }
            const auto count =
                std::min<std::size_t>(size, file.size() - static_cast<std::size_t>(offset));
            std::memcpy(buffer, file.data() + offset, count);
            return static_cast<std::int64_t>(count);
        },
        static_cast<std::int64_t>(file.size()),
        [&](const Riff::Chunk& chunk) {
            if (chunk.Within == Riff::Marker("LIST") && !chunk.Body.empty()) {
                texts.emplace_back(chunk.Body);
            }
            return true;
        });
    EXPECT_EQ(walked, Riff::Walked::Ended);
    EXPECT_EQ(texts, (std::vector<std::string>{"tone", std::string("name\0\0", 6)}));
}

}  // namespace
