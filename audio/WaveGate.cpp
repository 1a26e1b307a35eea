#include "audio/WaveGate.h"

#include "core/LittleEndian.h"

#include <array>
#include <optional>

namespace WaveGate {

namespace {

// Far more chunks than any real wave file has; a file of nothing but empty chunks is not
// worth walking to its end.
constexpr int kMostChunks = 10'000;
// No wave file holds this much; libsndfile keeps sizes signed, and a ds64 size at or past
// 2^63 sends it round a loop that never ends.
constexpr std::uint64_t kMostWideSize = std::uint64_t{1} << 62;

std::uint32_t Word32(const unsigned char* bytes, bool bigEndian) {
    return bigEndian ? Bytes::Be32(bytes) : Bytes::Le32(bytes);
}

bool Is(const unsigned char* bytes, const char* id) {
    return Bytes::IsId(bytes, id);
}

// The sub-chunks of a LIST chunk whose body lies in [begin, end), walked as libsndfile walks
// them: a marker, then a size, except for the list types INFO and adtl, which stand alone.
Verdict CheckList(const ReadAt& readAt, std::int64_t begin, std::int64_t end, bool bigEndian,
                  int& chunks) {
    std::int64_t at = begin;
    while (at + 4 <= end) {
        if (++chunks > kMostChunks) {
            return Verdict::Damaged;
        }
        std::array<unsigned char, 8> header{};
        if (!readAt(at, header.data(), 4)) {
            return Verdict::ReadFailed;
        }
        if (Is(header.data(), "INFO") || Is(header.data(), "adtl")) {
            at += 4;
            continue;
        }
        if (at + 8 > end) {
            break;
        }
        if (!readAt(at + 4, header.data() + 4, 4)) {
            return Verdict::ReadFailed;
        }
        const std::uint32_t size = Word32(header.data() + 4, bigEndian);
        if (size > end - at - 8) {
            return Verdict::Damaged;
        }
        at += 8 + std::int64_t{size} + (size & 1);
    }
    return Verdict::Pass;
}

}  // namespace

Verdict Check(const ReadAt& readAt, std::int64_t length) {
    std::array<unsigned char, 12> head{};
    if (length < 4 || !readAt(0, head.data(), 4)) {
        return length < 4 ? Verdict::NotWave : Verdict::ReadFailed;
    }
    const bool bigEndian = Is(head.data(), "RIFX");
    const bool wide = Is(head.data(), "RF64") || Is(head.data(), "BW64");
    if (!Is(head.data(), "RIFF") && !bigEndian && !wide) {
        return Verdict::NotWave;
    }
    if (length < 12) {
        return Verdict::Damaged;
    }
    if (!readAt(4, head.data() + 4, 8)) {
        return Verdict::ReadFailed;
    }
    if (!Is(head.data() + 8, "WAVE")) {
        return Verdict::NotWave;
    }

    // RF64 and BW64 give the true data size in their first ds64 chunk.
    std::optional<std::uint64_t> wideDataSize;
    int chunks = 0;
    std::int64_t at = 12;
    while (at + 8 <= length) {
        if (++chunks > kMostChunks) {
            return Verdict::Damaged;
        }
        std::array<unsigned char, 8> header{};
        if (!readAt(at, header.data(), header.size())) {
            return Verdict::ReadFailed;
        }
        const std::uint32_t size = Word32(header.data() + 4, bigEndian);
        const std::int64_t left = length - at - 8;
        if (Is(header.data(), "data")) {
            std::uint64_t dataSize = size;
            // Once it has read a ds64 chunk, libsndfile takes the data size from it whatever
            // the data chunk says, and walks on from there.
            if (wide && wideDataSize) {
                dataSize = *wideDataSize;
            }
            // Sample data that runs past the end is a file cut short: libsndfile plays
            // what there is and reads no chunk after it.
            if (dataSize > static_cast<std::uint64_t>(left)) {
                return Verdict::Pass;
            }
            at += 8 + static_cast<std::int64_t>(dataSize) + static_cast<std::int64_t>(dataSize & 1);
            continue;
        }
        if (size > left) {
            return Verdict::Damaged;
        }
        if (wide && Is(header.data(), "ds64") && size >= 16 && !wideDataSize) {
            std::array<unsigned char, 16> sizes{};
            if (!readAt(at + 8, sizes.data(), sizes.size())) {
                return Verdict::ReadFailed;
            }
            if (Bytes::Le64(sizes.data()) >= kMostWideSize ||
                Bytes::Le64(sizes.data() + 8) >= kMostWideSize) {
                return Verdict::Damaged;
            }
            wideDataSize = Bytes::Le64(sizes.data() + 8);
        }
        if (Is(header.data(), "LIST") || Is(header.data(), "list")) {
            const Verdict list = CheckList(readAt, at + 8, at + 8 + size, bigEndian, chunks);
            if (list != Verdict::Pass) {
                return list;
            }
        }
        at += 8 + std::int64_t{size} + (size & 1);
    }
    return Verdict::Pass;
}

}  // namespace WaveGate
