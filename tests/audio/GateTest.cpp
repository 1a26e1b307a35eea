// The wave gate's verdicts on files held in memory, up to 5 GiB of them (the bytes past the
// header are zeros and never stored): what libsndfile 1.2.0 would walk for ever is refused,
// what it walks to an end passes, however many chunks or padding bytes that takes.
#include "audio/WaveGate.h"
#include "core/RiffWalk.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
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

struct GateCase {
    const char* Case;
    std::string Head;     // the file's first bytes
    std::int64_t Length;  // the file's length; zeros after Head
    Verdict Expected;
};

void PrintTo(const GateCase& row, std::ostream* out) {
    *out << row.Case;
}

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

std::int64_t Size(const std::string& head) {
    return static_cast<std::int64_t>(head.size());
}

Verdict Check(const GateCase& row) {
    return WaveGate::Check(
        [&](std::int64_t offset, void* buffer, std::size_t size) -> std::int64_t {
            if (offset >= row.Length) {
                return 0;
            }
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(size), row.Length - offset));
            std::memset(buffer, 0, count);
            if (offset < Size(row.Head)) {
                const auto stored =
                    std::min<std::size_t>(count, static_cast<std::size_t>(Size(row.Head) - offset));
                std::memcpy(buffer, row.Head.data() + offset, stored);
            }
            return static_cast<std::int64_t>(count);
        },
        row.Length);
}

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, RefusesWhatLibsndfileWouldWalkForEverAndPassesTheRest) {
    EXPECT_EQ(Check(GetParam()), GetParam().Expected);
}

GateCase Sized(const char* name, std::string head, Verdict expected) {
    const std::int64_t length = Size(head);
    return {name, std::move(head), length, expected};
}

// A second of sound, then 4 GiB of it: the data chunk's size at its most.
const std::string kSecond = Riff(Fmt() + Chunk("data", 16000)) + std::string(16000, '\x11');
const std::string kLargest = Riff(Fmt() + Chunk("data", 0xFFFFFFF0));

INSTANTIATE_TEST_SUITE_P(
    Files, Gate,
    ::testing::Values(
        // A top-level INFO chunk whose sub-chunk size wraps libsndfile's 32-bit count back to
        // where it began.
        Sized("TopLevelInfoChunk",
              FromBase64("UklGRooAAABXQVZFZm10IBAAAAABAAEAJB8+gAAAAAEAJxAASU5GTx4AAAAAAACA9////"
                         "wAAAAAAPld9TElTVB4AAAAAAACA9///"),
              Verdict::Damaged),
        // LIST/INFO with a sub-chunk of size 0xFFFFFFF8: a jump of 8 bytes back.
        Sized("InfoSubChunkSizeWrap",
              FromBase64("UklGRooAAABXQVZFZm10IBAAAAABAAABQB8AAIA+AAACABAATElTVB4AAABJTkZPSU5BTQQ"
                         "AAABBAAAAdgAAAAAAAAB0dW5l+P///3RtdCA="),
              Verdict::Damaged),
        Sized("ListSubChunkJumpingBack",
              Riff(Fmt() + Chunk("LIST", 0x100, "abcd" + Le32(0xFFFFFFF8) + std::string(16, '\0'))),
              Verdict::Damaged),
        // The same jump back in a file past 4 GiB, where no 32-bit size reaches the end.
        GateCase{"JunkJumpingBackPastFourGiB", kSecond + Chunk("JUNK", 0xFFFFFFF8), 5 * kGiB,
                 Verdict::Damaged},
        Sized("Plain", kSecond, Verdict::Pass),
        Sized("ListInfoBeforeTheData",
              Riff(Fmt() + Chunk("LIST", 16, "INFO" + Chunk("ISFT", 4, "tone")) +
                   Chunk("data", 4, "\1\2\3\4")),
              Verdict::Pass),
        GateCase{"ZeroPaddingOf100KiB", kSecond, Size(kSecond) + 100 * 1024, Verdict::Pass},
        // libsndfile's header cache fills long before it comes to the end of these.
        Sized("TwentyThousandEmptyChunks", kSecond + Repeat(Chunk("JUNK", 0), 20000),
              Verdict::Pass),
        Sized("TwentyThousandEmptyListChunks",
              Riff(Fmt() + Repeat(Chunk("LIST", 4, "INFO"), 20000) + Chunk("data", 2, "\1\2")),
              Verdict::Pass),
        GateCase{"FourGiBPaddedToFive", kLargest, 5 * kGiB, Verdict::Pass},
        GateCase{"FourGiBCutShort", kLargest, 3 * kGiB, Verdict::Pass},
        Sized("ChunkPastTheEnd", kSecond + Chunk("JUNK", 1000), Verdict::Pass),
        Sized("NotRiff", std::string("OggS\0\2\0\0\0\0\0\0\0\0", 14), Verdict::NotWave),
        Sized("RiffButNotWave", "RIFF" + Le32(4) + "AVI ", Verdict::NotWave),
        Sized("ShortOfTheFormName", "RIFF" + Le32(4), Verdict::Damaged)),
    [](const auto& row) { return std::string(row.param.Case); });

// A read the system fails is named as such, not as a damaged file.
TEST(GateReads, AFailedReadIsAReadFailure) {
    const std::string file = kSecond;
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
