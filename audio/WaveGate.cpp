/*
 * Reads up to 12 bytes of head to settle what kind of file it is, then has Riff::Walk go through
 * the chunks and turns its answer into a verdict. Nothing is kept between calls, and the bytes
 * come through the caller's readAt.
 */
#include "audio/WaveGate.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <array>

namespace WaveGate {

namespace {

bool Is(const unsigned char* bytes, const char* id) {
    return Bytes::IsId(bytes, id);
}

}  // namespace

Verdict Check(const Riff::ReadAt& readAt, std::int64_t length) {
    std::array<unsigned char, 12> head{};
    if (length < 4) {
        return Verdict::NotWave;
    }
    const std::int64_t got = readAt(0, head.data(), std::min<std::int64_t>(length, 12));
    if (got < 0) {
        return Verdict::ReadFailed;
    }
    if (got < 4) {
        return Verdict::Damaged;
    }
    if (!Is(head.data(), "RIFF") && !Is(head.data(), "RIFX") && !Is(head.data(), "RF64") &&
        !Is(head.data(), "BW64")) {
        return Verdict::NotWave;
    }
    // A 10-byte file that starts with RIFF is damaged; one with another start was refused above as
    // NotWave.
    if (got < 12) {
        return Verdict::Damaged;
    }
    if (!Is(head.data() + 8, "WAVE")) {
        return Verdict::NotWave;
    }

    const Riff::Walked walked = Riff::Walk(readAt, length, nullptr);
    switch (walked) {
        case Riff::Walked::Ended:
            return Verdict::Pass;
        case Riff::Walked::ReadFailed:
            return Verdict::ReadFailed;
        case Riff::Walked::Stopped:
        case Riff::Walked::Endless:
            break;
    }
    // libsndfile would never finish parsing it.
    return Verdict::Damaged;
}

}  // namespace WaveGate
