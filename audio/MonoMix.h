#pragma once

#include <cstddef>
#include <cstdint>

// The capture endpoint's frames, in whatever the system mixer hands over, as mono float for
// the pitch engine: channels averaged, integers scaled to full scale +-1.
struct SampleLayout {
    enum class TEncoding {
        Float,     // IEEE float, 4 or 8 bytes
        Signed,    // two's complement integers, 2, 3 or 4 bytes (valid bits at the top)
        Unsigned,  // 8-bit PCM, 128 as silence
    };
    TEncoding Encoding = TEncoding::Float;
    int ContainerBytes = 4;  // of one sample
    int Channels = 1;

    // Whether MixToMono can read it.
    bool Readable() const noexcept;
    std::size_t FrameBytes() const noexcept {
        return static_cast<std::size_t>(ContainerBytes) * static_cast<std::size_t>(Channels);
    }
};

// Writes frames mono samples to out from frames * layout.FrameBytes() bytes (little-endian,
// interleaved). Samples that are not finite come out as 0.
void MixToMono(const SampleLayout& layout, const std::uint8_t* data, std::size_t frames,
               float* out) noexcept;
